# Suspends every server of resource pack 3; a new value in triggers
# repeats the action.
resource "marquellon_self_service_pack_servers_action" "suspend" {
  pack_id = 3
  action  = "suspend"

  triggers = {
    overdue_invoice = "INV-2024-0042"
  }
}
