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

variable "answer_file" {
  description = "Where the answer is kept so that the answer output can read it."
  type        = string
  default     = ".terraform/fake-panel-answer.json"
}

resource "terraform_data" "call" {
  # A new call on every apply, even with the same arguments.
  triggers_replace = [var.method, var.path, var.body, timestamp()]

  provisioner "local-exec" {
    command = <<-EOT
      set -e
      if [ -n "$BODY" ]; then set -- --data-binary "$BODY"; fi
      curl -fsS --create-dirs -o "$ANSWER_FILE" -X "$METHOD" \
        -H "Authorization: Bearer $MARQUELLON_API_TOKEN" -H "Content-Type: application/json" \
        "$@" "$MARQUELLON_ENDPOINT/_control$CONTROL_PATH"
    EOT
    environment = {
      METHOD       = var.method
      CONTROL_PATH = var.path
      BODY         = var.body
      ANSWER_FILE  = var.answer_file
    }
  }
}

# The decoded answer (null for an empty one, such as a 204). It is read only
# once the call has been made: the id is unknown until then.
output "answer" {
  value = terraform_data.call.id == "" ? null : try(jsondecode(file(var.answer_file)), null)
}
