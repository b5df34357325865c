# A small module of the kind the guide tests: one customer's web server,
# with its owner and a firewall that opens HTTPS to everyone and SSH to one
# network.
terraform {
  required_providers {
    marquellon = {
      source  = "registry.terraform.io/marquellon/marquellon"
      version = "~> 1.0"
    }
  }
}

variable "customer" {
  description = "The customer's name and e-mail address, and the billing system's ID of them."
  type = object({
    name  = string
    email = string
    id    = string
  })
}

variable "server_name" {
  type = string
}

variable "package_id" {
  type    = number
  default = 1
}

variable "hypervisor_id" {
  type    = number
  default = 1
}

variable "ssh_network" {
  description = "The network allowed to reach port 22, in CIDR form."
  type        = string
}

resource "marquellon_user" "owner" {
  name            = var.customer.name
  email           = var.customer.email
  ext_relation_id = var.customer.id
}

resource "marquellon_server" "web" {
  package_id    = var.package_id
  user_id       = marquellon_user.owner.id
  hypervisor_id = var.hypervisor_id

  name = var.server_name
}

resource "marquellon_server_firewall" "web" {
  server_id      = marquellon_server.web.id
  interface_name = "eth0"

  rules = [
    {
      direction = "in"
      protocol  = "tcp"
      port      = "443"
      ip        = "0.0.0.0/0"
      action    = "accept"
    },
    {
      direction = "in"
      protocol  = "tcp"
      port      = "22"
      ip        = var.ssh_network
      action    = "accept"
    },
  ]
}

output "server_id" {
  value = marquellon_server.web.id
}

output "hostname" {
  value = marquellon_server.web.hostname
}

output "owner_id" {
  value = marquellon_user.owner.id
}

output "open_ports" {
  value = sort([for r in marquellon_server_firewall.web.rules : r.port])
}
