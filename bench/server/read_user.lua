-- POST "ReadUser" for the 32 users write_user.lua writes, in turn.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
local n = 0
request = function()
  n = n + 1
  local body = string.format('{"type":"ReadUser","data":"{\\"addr\\":\\"wrk-user-%d\\"}"}', n % 32)
  return wrk.format(nil, nil, nil, body)
end
