# One call to the fake panel's control interface, made from a test step.
# The panel's address and token come from the environment variables the
# provider reads (MARQUELLON_ENDPOINT, MARQUELLON_API_TOKEN). The values are
# handed to curl through the environment, never pasted into the command.
variable "method" {
  type = string
}

variable "path" {
  description = "Path under /_control, such as /requests or /faults."
  type        = string
}

variable "body" {
  description = "JSON to send; empty sends no body."
  type        = string
  default     = ""
}

variable "answer_dir" {
  description = "Folder that keeps the answers, one file per call, for the answer output to read."
  type        = string
  default     = ".terraform/fake-panel"
}

resource "terraform_data" "call" {
  # A new call on every apply, even with the same arguments.
  triggers_replace = [var.method, var.path, var.body, timestamp()]

  provisioner "local-exec" {
    command = <<-EOT
      set -e
      mkdir -p "$(dirname "$ANSWER_FILE")"
      : >"$ANSWER_FILE"
      # Anything but a GET carries a body, if only an empty one: the panel
      # refuses a POST without a length.
      if [ "$METHOD" != GET ]; then set -- --data-binary "$BODY"; fi
      curl -fsS -o "$ANSWER_FILE" -X "$METHOD" \
        -H "Authorization: Bearer $MARQUELLON_API_TOKEN" -H "Content-Type: application/json" \
        "$@" "$MARQUELLON_ENDPOINT/_control$CONTROL_PATH"
    EOT
    environment = {
      METHOD       = var.method
      CONTROL_PATH = var.path
      BODY         = var.body
      ANSWER_FILE  = "${var.answer_dir}/${self.id}.json"
    }
  }
}

locals {
  answer_file = "${var.answer_dir}/${terraform_data.call.id}.json"
}

# The decoded answer (null for an empty one, such as a 204). The file is named
# after the call's id, which is unknown until the call has been made, so the
# answer is never read before.
output "answer" {
  value = trimspace(file(local.answer_file)) == "" ? null : jsondecode(file(local.answer_file))
}
