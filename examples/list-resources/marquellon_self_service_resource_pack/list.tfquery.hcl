# Resource packs 12 and 13; IDs the panel does not know are left out.
list "marquellon_self_service_resource_pack" "customers" {
  provider = marquellon
  config {
    ids = [12, 13]
  }
}
