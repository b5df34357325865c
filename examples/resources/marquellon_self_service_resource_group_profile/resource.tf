# Links resource group profile 2 of group 1 to user 1.
resource "marquellon_self_service_resource_group_profile" "resources" {
  user_id    = 1
  group_id   = 1
  profile_id = 2
}
