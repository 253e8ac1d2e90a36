-- wrk: each request scrapes the next of the simulated controllers, so that
-- every connection meets the healthy and the stalled ones in turn. The
-- paths, one a line, are in the file that WRK_PATHS names.
local paths = {}
for line in io.lines(os.getenv("WRK_PATHS")) do paths[#paths + 1] = line end
local next_path = 0

function setup(thread)
  thread:set("offset", next_path)
  next_path = next_path + 7
end

function init()
  counter = offset or 0
end

function request()
  counter = counter + 1
  return wrk.format("GET", paths[counter % #paths + 1])
end
