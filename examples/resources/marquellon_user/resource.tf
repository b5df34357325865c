# A panel user, tied to the billing system's customer record by its
# external relation ID.
resource "marquellon_user" "alice" {
  name            = "Alice Example"
  email           = "alice@example.com"
  ext_relation_id = "customer-1001"
}
