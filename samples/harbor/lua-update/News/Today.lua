-- Arrives with the update: the main script shows it when present.
return {
    headline = "The harbour opens a second quay",
}
