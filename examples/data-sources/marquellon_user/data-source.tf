# The user tied to the billing system's customer customer-1001.
data "marquellon_user" "this" {
  ext_relation_id = "customer-1001"
}
