#!/usr/bin/env python3
# Random byte flips of a settings store: the game saves a few values, then each trial flips one
# random bit of a copy of the file and plays a short scenario on it with --record. Counts runs
# that stop (no report, no recording, a crash, a hang) and values changed without a report:
#   scripts/settings_flips.py build/debug/app/backstreets content [TRIALS=150]
import json, os, random, shutil, subprocess, sys, tempfile
game = os.path.abspath(sys.argv[1])
content = os.path.abspath(sys.argv[2])
trials = int(sys.argv[3]) if len(sys.argv) > 3 else 150
work = tempfile.mkdtemp(prefix='settings-flips-')
os.chdir(work)
json.dump({"scene": "Title", "seed": 1, "steps": [{"frames": 2}],
           "settings": {"Money": 1234, "Race1Best": 75.5, "Race2Best": 61.25, "Race3Best": 90.0,
                        "graphics": 2}}, open('make.json', 'w'))
json.dump({"scene": "Title", "seed": 1, "steps": [{"frames": 2}]}, open('play.json', 'w'))
base = os.path.join(work, 'base')
out = subprocess.run([game, '--content', content, '--data-dir', base, '--script', 'make.json'], capture_output=True, text=True)
expected = json.loads(out.stdout)['settings']
print('stored', expected)
store = open(os.path.join(base, 'settings.sqlite'), 'rb').read()
print('store bytes', len(store))
random.seed(35)
stopped = silent = reported = unchanged = 0
for t in range(trials):
    d = os.path.join(work, 't')
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    b = bytearray(store)
    at = random.randrange(len(b))
    b[at] ^= 1 << random.randrange(8)
    open(os.path.join(d, 'settings.sqlite'), 'wb').write(b)
    rec = d + '/run.recording.json'
    try:
        r = subprocess.run([game, '--content', content, '--data-dir', d, '--script', 'play.json', '--record', rec], capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        stopped += 1; print('trial', t, 'byte', at, 'HANG'); continue
    try:
        report = json.loads(r.stdout.decode('utf-8'))
    except Exception as e:
        stopped += 1; print('trial', t, 'byte', at, 'no report', r.returncode, r.stderr[-300:]); continue
    if r.returncode != 0 or not os.path.exists(rec):
        stopped += 1; print('trial', t, 'byte', at, 'exit', r.returncode, 'recording', os.path.exists(rec), r.stderr[-300:]); continue
    got = report.get('settings', {})
    log = json.dumps(report.get('log', ''))
    told = 'Settings:' in log
    changed = {k: (expected.get(k), got.get(k)) for k in set(expected) | set(got) if expected.get(k) != got.get(k)}
    if changed and not told:
        silent += 1; print('trial', t, 'byte', at, 'SILENT', changed)
    elif told:
        reported += 1
    else:
        unchanged += 1
print(f'trials {trials}: stopped {stopped}, silent changes {silent}, reported {reported}, no change {unchanged}')
shutil.rmtree(work, ignore_errors=True)
