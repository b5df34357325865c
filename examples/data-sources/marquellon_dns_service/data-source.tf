# DNS service 1.
data "marquellon_dns_service" "this" {
  id = 1
}
