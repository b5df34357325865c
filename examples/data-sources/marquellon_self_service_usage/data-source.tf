# The self-service usage of user 1 in group 1, as raw JSON text.
data "marquellon_self_service_usage" "this" {
  user_id  = 1
  group_id = 1
}
