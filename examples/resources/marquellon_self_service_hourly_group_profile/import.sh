# An association is imported by the user, group and profile IDs joined by slashes.
# The panel has no way to read an association back: the import takes it as
# given and does not check that it exists.
tofu import marquellon_self_service_hourly_group_profile.hourly 2/1/5
