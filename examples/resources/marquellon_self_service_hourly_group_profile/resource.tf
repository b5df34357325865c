# Links hourly group profile 2 of group 1 to user 1.
resource "marquellon_self_service_hourly_group_profile" "hourly" {
  user_id    = 1
  group_id   = 1
  profile_id = 2
}
