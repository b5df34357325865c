# Gives user 1 a resource pack built from pack 3.
resource "marquellon_self_service_resource_pack" "starter" {
  user_id = 1
  pack_id = 3
  name    = "starter"
}
