// The gain law, worked out from its closed form for the tests' expectations:
// output k of N sits at k/N of a turn; a source at position p (turns) and
// distance d (0 centre ... 1 circle) gives it (d/2 + 1/2)·sqrt(1 − N·δ·d),
// δ the loudspeaker's distance from p along the circle in turns, 0 where
// the root's argument is negative. On the circle that is sqrt(1 − s) and
// sqrt(s) for the two loudspeakers either side, s the fraction between them.
export function lawGains(n, position, distance) {
  const p = position - Math.floor(position);
  const gains = [];
  for (let k = 0; k < n; k++) {
    let delta = Math.abs(p - k / n);
    delta = Math.min(delta, 1 - delta);
    const inside = 1 - n * delta * distance;
    gains.push((distance / 2 + 0.5) * Math.sqrt(Math.max(0, inside)));
  }
  return gains;
}

/** The largest difference between two lists of gains. */
export function largestDifference(a, b) {
  let worst = a.length === b.length ? 0 : Infinity;
  for (let k = 0; k < Math.min(a.length, b.length); k++)
    worst = Math.max(worst, Math.abs(a[k] - b[k]));
  return worst;
}
