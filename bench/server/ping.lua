-- POST the "Ping" envelope.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"type":"Ping","data":"{}"}'
