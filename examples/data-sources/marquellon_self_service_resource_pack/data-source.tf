# Self-service resource pack 3.
data "marquellon_self_service_resource_pack" "this" {
  id = 3
}
