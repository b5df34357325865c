terraform {
  required_providers {
    marquellon = {
      source  = "registry.terraform.io/marquellon/marquellon"
      version = "~> 1.0"
    }
  }
}

# The endpoint and token come from MARQUELLON_ENDPOINT and
# MARQUELLON_API_TOKEN; set them here instead if you prefer.
provider "marquellon" {}

resource "marquellon_server" "web" {
  package_id    = 1
  user_id       = 1
  hypervisor_id = 1

  name    = "quickstart-web"
  memory  = 2048
  cores   = 2
  storage = 40
}

data "marquellon_servers" "all" {
  depends_on = [marquellon_server.web]
}

output "server" {
  value = {
    id       = marquellon_server.web.id
    name     = marquellon_server.web.name
    hostname = marquellon_server.web.hostname
  }
}

output "all_servers" {
  value = [for s in data.marquellon_servers.all.servers : "${s.id}: ${s.name} (${s.hostname})"]
}
