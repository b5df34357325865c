# Gives user 1 hourly resource pack 4 of group 1.
resource "marquellon_self_service_hourly_resource_pack" "hourly" {
  user_id          = 1
  group_id         = 1
  resource_pack_id = 4
}
