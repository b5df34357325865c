# The operating system templates that server 42 can be built with.
data "marquellon_server_templates" "this" {
  server_id = 42
}
