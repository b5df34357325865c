# An association is imported by the user, group and profile IDs joined by dashes.
tofu import marquellon_self_service_resource_group_profile.resources 2-1-5
