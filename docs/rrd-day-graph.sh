#!/bin/sh
# Draws the day graph of an MRTG target kept in rrdtool mode, where MRTG
# itself draws none: the last 24 hours of the RRD's first value (MRTG's "in",
# a green area) and second value (its "out", a blue line), with the latest,
# average and maximum of each below. A poll that gave no reading is unknown
# in the RRD and stays a gap in the graph, never a zero.
#
# Usage: rrd-day-graph.sh RRD PNG [TITLE [UNIT [LEGEND-IN [LEGEND-OUT]]]]
#   rrd-day-graph.sh /var/www/mrtg/battery.rrd /var/www/mrtg/battery-day.png \
#     "Battery voltage" V monitor gateway
# Run it after each MRTG run, for example on the same cron line.
set -eu

if [ $# -lt 2 ] || [ $# -gt 6 ]; then
  echo "usage: rrd-day-graph.sh RRD PNG [TITLE [UNIT [LEGEND-IN [LEGEND-OUT]]]]" >&2
  exit 2
fi
rrd=$1
png=$2
title=${3:-$(basename "$rrd" .rrd)}
unit=${4:-}
legend_in=${5:-in}
legend_out=${6:-out}

if [ ! -r "$rrd" ]; then
  echo "rrd-day-graph.sh: cannot read $rrd" >&2
  exit 1
fi

# rrdtool takes ':' in its graph arguments apart and '%' in a GPRINT as a
# format, so each text is escaped as rrdtool asks.
colons() {
  printf '%s' "$1" | sed 's/:/\\:/g'
}
rrd_arg=$(colons "$rrd")
legend_in=$(colons "$legend_in")
legend_out=$(colons "$legend_out")
unit_text=$(colons "$unit" | sed 's/%/%%/g')

# MRTG names its two data sources ds0 and ds1. The graph shows the readings
# as they are (no rate, no scaling by powers of 1000), which suits gauges.
exec rrdtool graph "$png" --imgformat PNG \
  --start end-1d --end now --width 500 --height 135 \
  --title "$title" --vertical-label "$unit" --units-exponent 0 --lower-limit 0 \
  "DEF:in=$rrd_arg:ds0:AVERAGE" \
  "DEF:out=$rrd_arg:ds1:AVERAGE" \
  "AREA:in#00cc00:$legend_in" \
  "GPRINT:in:LAST:latest %.2lf $unit_text" \
  "GPRINT:in:AVERAGE:average %.2lf $unit_text" \
  "GPRINT:in:MAX:maximum %.2lf $unit_text\\n" \
  "LINE1:out#0000ff:$legend_out" \
  "GPRINT:out:LAST:latest %.2lf $unit_text" \
  "GPRINT:out:AVERAGE:average %.2lf $unit_text" \
  "GPRINT:out:MAX:maximum %.2lf $unit_text\\n" >/dev/null
