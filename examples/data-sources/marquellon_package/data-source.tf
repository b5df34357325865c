# Package 1.
data "marquellon_package" "this" {
  id = 1
}
