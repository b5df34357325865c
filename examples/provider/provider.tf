terraform {
  required_providers {
    marquellon = {
      source  = "registry.terraform.io/marquellon/marquellon"
      version = "~> 1.0"
    }
  }
}

variable "marquellon_token" {
  type      = string
  sensitive = true
}

# The endpoint may be a bare host name (HTTPS is assumed) or a full URL;
# /api/v1 is appended when missing. Both settings can come from
# MARQUELLON_ENDPOINT and MARQUELLON_API_TOKEN instead.
provider "marquellon" {
  endpoint  = "panel.example.com"
  api_token = var.marquellon_token
}
