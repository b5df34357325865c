# The hourly statistics of user 1 in group 1, as raw JSON text.
data "marquellon_self_service_hourly_stats" "this" {
  user_id  = 1
  group_id = 1
}
