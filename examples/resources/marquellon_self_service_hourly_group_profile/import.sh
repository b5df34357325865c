# An association is imported by the user, group and profile IDs joined by slashes.
tofu import marquellon_self_service_hourly_group_profile.hourly 2/1/5
