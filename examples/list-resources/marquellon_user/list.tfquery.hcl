# Users by the external relation IDs the billing system gave them; IDs the
# panel does not know are left out.
list "marquellon_user" "customers" {
  provider = marquellon
  config {
    ext_relation_ids = ["cust-1001", "cust-1002"]
  }
}
