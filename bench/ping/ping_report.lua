-- wrk report: one line "rps p50_us p99_us max_us errors" for the bench script.
done = function(summary, latency, requests)
  local seconds = summary.duration / 1e6
  local errors = summary.errors.connect + summary.errors.read + summary.errors.write
      + summary.errors.status + summary.errors.timeout
  io.write(string.format("RESULT %.0f %.0f %.0f %.0f %d\n", summary.requests / seconds,
    latency:percentile(50), latency:percentile(99), latency.max, errors))
end
