# shellcheck shell=bash
# The benches' common measures, sourced by bench/*.sh after they have made
# their scratch folder $work (the measures keep their notes there):
#   . "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The wall time and peak memory of a /usr/bin/time -v report: prints
# "seconds kilobytes".
time_report() {
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
                for (i = 1; i <= n; i++) s = s * 60 + t[i]; secs = s }
              /Maximum resident set size/ { kb = $2 }
              END { print secs, kb }' "$1"
}

# Runs the command under /usr/bin/time -v, its output dropped; prints
# "seconds kilobytes".
measure() {
  /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null
  time_report "$work/time.txt"
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The RMSE of the second image against the first on the 0-255 scale, printed
# in the format $rmse_format (default "%.3f", no new line).
rmse() {
  { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -n 's/.*(\(.*\)).*/\1/p' |
    awk -v f="${rmse_format:-%.3f}" '{ printf f, $1 * 255 }'
}
# The same of the two images blurred by a Gaussian of radius 1.
blurred_rmse() {
  convert "$1" -gaussian-blur 0x1 "$work/blur1.png"
  convert "$2" -gaussian-blur 0x1 "$work/blur2.png"
  rmse "$work/blur1.png" "$work/blur2.png"
}
