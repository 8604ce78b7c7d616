-- The harbor main script: runs once the resources are ready.
function Main()
    print("Main script started")
end
