# Every IP block of the panel.
data "marquellon_ip_blocks" "all" {}
