# Suspend every server of resource pack 12:
# `terraform apply -invoke=action.marquellon_self_service_pack_servers.suspend`.
action "marquellon_self_service_pack_servers" "suspend" {
  config {
    pack_id = 12
    action  = "suspend"
  }
}
