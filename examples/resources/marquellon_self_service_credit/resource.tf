# Adds 25 euros of self-service credit to user 1.
resource "marquellon_self_service_credit" "topup" {
  user_id       = 1
  amount        = 25
  currency_code = "EUR"
}
