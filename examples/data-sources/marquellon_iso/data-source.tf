# ISO image 3.
data "marquellon_iso" "this" {
  id = 3
}
