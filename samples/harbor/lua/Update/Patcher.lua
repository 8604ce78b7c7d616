-- The harbor patcher: brings the game's resources up to date from the channel's update server,
-- then hands over to the host with OnResourceInited. Without an update server the game starts
-- with what it shipped.
--
-- The server offers <update url>/version.txt, patch.txt (first line "patch.zip|md5|size", then
-- one "path|md5|size" line per file in the patch) and patch.zip.

local Util = Corvanta.Util
local VERSION_KEY = Corvanta.AppConst.AppPrefix .. "ResVersion"

local function fetch(url)
    local request = Corvanta.WebRequest.Get(url)
    request.timeout = 10
    request:Send()
    coroutine.waitFor(request)
    if not request.succeeded then error(url .. ": " .. request.error, 0) end
    return request.text
end

local function parseLines(text)
    local entries = {}
    for line in text:gmatch("[^\r\n]+") do
        local path, md5, size = line:match("^(.-)|(%x+)|(%d+)$")
        if path then table.insert(entries, {path = path, md5 = md5, size = tonumber(size)}) end
    end
    return entries
end

local function download(url, file)
    local holder = Corvanta.SceneObject.Create("PatchDownload")
    local download = holder:AddComponent("WebRequestDownLoad")
    local outcome
    download:DownLoad(url, file, function(code) outcome = outcome or code end)
    -- A failed size query ends the download without any callback: only isDone tells.
    coroutine.waitUntil(function() return outcome ~= nil or download.isDone end)
    Corvanta.Object.Destroy(holder)
    if outcome == nil then error("the size of " .. url .. " could not be asked", 0) end
    if outcome ~= 1 then error("the download of " .. url .. " ended with outcome " .. outcome, 0) end
end

local function update()
    local base = Corvanta.AppConst.GetUpdateUrl
    local data = Util.DataPath
    local version = fetch(base .. "/version.txt"):match("^%s*(.-)%s*$")
    local have = Corvanta.Preferences.GetString(VERSION_KEY, "")
    if version == have then
        print_log("Patcher: resources are up to date (version " .. version .. ")")
        return
    end
    local entries = parseLines(fetch(base .. "/patch.txt"))
    local archive = table.remove(entries, 1)
    if not archive then error("patch.txt lists no archive", 0) end
    local zip = data .. "/" .. archive.path
    print_log(string.format("Patcher: version %s -> %s, %d files, %d bytes to download",
        have ~= "" and have or "shipped", version, #entries, archive.size))
    download(base .. "/" .. archive.path, zip)
    if Util.md5file(zip) ~= archive.md5 then error("the downloaded archive does not match its MD5", 0) end

    local zipper = Corvanta.Zipper.New(zip, data)
    local extraction = zipper:UnZipFile()
    coroutine.waitUntil(function() return extraction:IsCompleted() end)
    if zipper.isError then error("the archive could not be extracted: " .. zipper.error, 0) end
    for _, entry in ipairs(entries) do
        if Util.md5file(data .. "/" .. entry.path) ~= entry.md5 then
            error(entry.path .. " does not match its MD5", 0)
        end
    end
    Corvanta.Preferences.SetString(VERSION_KEY, version)
    print_log("Patcher: updated to version " .. version .. " (" .. #entries .. " files checked)")
end

function Main(language)
    print_log("Patcher: started, language " .. tostring(language))
    coroutine.start(function()
        local ok, err = pcall(update)
        if not ok then
            print_warning("Patcher: no update (" .. tostring(err) .. "); starting with the shipped resources")
        end
        Corvanta.LuaHelper.GetGameManager():OnResourceInited()
    end)
end
