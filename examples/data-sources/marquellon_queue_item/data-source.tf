# Queue item 100, for instance the task of a server build.
data "marquellon_queue_item" "this" {
  id = 100
}
