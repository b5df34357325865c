# IP block 5.
data "marquellon_ip_block" "this" {
  id = 5
}
