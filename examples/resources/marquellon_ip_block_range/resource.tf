# Adds a range of addresses to IP block 5.
resource "marquellon_ip_block_range" "office" {
  ip_block_id = 5
  start_ip    = "192.0.2.10"
  end_ip      = "192.0.2.50"
  gateway     = "192.0.2.1"
  netmask     = "255.255.255.0"
}
