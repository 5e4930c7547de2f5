"""The demo's story (scripts/demo) as checks on the stores it leaves: two
boards of station one exported into a portable configuration, compared
with station two, imported into it with the module's pairing, kept in a
backup and restored. `orvale(*args, expect_status=0)` runs the program under test
in the story's folder and answers what it printed; `folder` is that
folder as this process sees it."""

import json
import os
import re

from checks import expect

NUMBER = '0x58C00013'

STATION_ONE = [
    ['--number', '0', '--name', 'Bench DMM', '--set', 'prop57=5', '--set', 'prop14=1',
     '--set', 'prop4B=8', '--set', 'prop52=3', '--set', 'prop53=1', '--set', 'prop4C=4'],
    ['--number', '1', '--name', 'Bench scope', '--set', 'prop57=6', '--set', 'prop14=2',
     '--set', 'prop4B=9', '--set', 'prop52=7', '--set', 'prop55=2'],
]
STATION_TWO = [
    ['--number', '2', '--name', 'Rack scope', '--set', 'prop57=6', '--set', 'prop14=11'],
    ['--number', '3', '--name', 'Rack DMM', '--set', 'prop57=5', '--set', 'prop14=12'],
]
# What the import gives station two: prop57 pairs GPIB0 with GPIB3 and
# GPIB1 with GPIB2; each destination keeps its number, name and identity
# fields (prop14, prop4B among them) and takes the other settings.
IMPORTED = {
    3: {'0x58C00052': 3, '0x58C00053': 1, '0x58C0004C': 4, '0x58C00014': 12},
    2: {'0x58C00052': 7, '0x58C00055': 2, '0x58C00014': 11},
}


def boards(path):
    """{board number: (ints, texts)} of a store file."""
    with open(path) as store:
        items = json.load(store)['items']
    return {item['ints'][NUMBER]: (item.get('ints', {}), item.get('texts', {})) for item in items}


def add_stations(orvale):
    for board in STATION_ONE:
        orvale('system', 'add', '--store', 'station1.json', *board)
    for board in STATION_TWO:
        orvale('system', 'add', '--store', 'station2.json', *board)


def export_and_import(orvale, folder):
    """Station one into station.kce and on into station two; answers the
    boards of station two before the import."""
    add_stations(orvale)
    start = boards(os.path.join(folder, 'station2.json'))
    orvale('export', '--from', 'system', '--store', 'station1.json', '--to', 'station.kce')
    shown = orvale('show', 'station.kce')
    expect('Bench DMM' in shown and 'Bench scope' in shown,
           'show station.kce does not list both boards:\n' + shown)
    orvale('import', 'station.kce', '--store', 'station2.json', '--yes')
    after = boards(os.path.join(folder, 'station2.json'))
    for number, fields in IMPORTED.items():
        for field, value in fields.items():
            expect(after[number][0].get(field) == value,
                   'GPIB%d %s is %r after the import, not %r'
                   % (number, field, after[number][0].get(field), value))
        expect(after[number][1] == start[number][1],
               'GPIB%d lost its texts: %r' % (number, after[number][1]))
    return start


def whole_story(orvale, folder):
    """Every step of the demo, each with the exit status it must have."""
    add_stations(orvale)
    start = boards(os.path.join(folder, 'station2.json'))
    orvale('export', '--from', 'system', '--store', 'station1.json', '--to', 'station.kce')
    orvale('show', 'station.kce')
    # Paired as the import pairs them, identity fields included.
    differ = orvale('diff', 'station.kce', 'system', '--store', 'station2.json', expect_status=3)
    for pair in ('GPIB0 (Bench DMM) ~ GPIB3 (Rack DMM)',
                 'GPIB1 (Bench scope) ~ GPIB2 (Rack scope)'):
        expect(pair in differ, 'diff does not pair %s:\n%s' % (pair, differ))
    orvale('import', 'station.kce', '--store', 'station2.json', '--dry-run', expect_status=3)
    expect(boards(os.path.join(folder, 'station2.json')) == start, 'the dry run changed the store')
    printed = orvale('import', 'station.kce', '--store', 'station2.json', '--yes')
    expect('backups' in printed, 'the import printed no backup:\n' + printed)
    after = boards(os.path.join(folder, 'station2.json'))
    for number, fields in IMPORTED.items():
        for field, value in fields.items():
            expect(after[number][0].get(field) == value,
                   'GPIB%d %s is %r after the import, not %r'
                   % (number, field, after[number][0].get(field), value))
    board = orvale('show', 'system', 'GPIB3', '--store', 'station2.json')
    expect(re.search(r'^  prop52 \(216\) +3$', board, re.M) and
           re.search(r'^  nameText \(2\) +"Rack DMM"$', board, re.M),
           'show system GPIB3 does not print its fields after the import:\n' + board)
    orvale('import', 'station.kce', '--store', 'station2.json', '--yes')
    kept = sorted(name for name in os.listdir(os.path.join(folder, 'backups'))
                  if name.endswith('.kce'))
    expect(len(kept) == 1, 'the second import, which changes nothing, kept a backup: %r' % kept)
    listed = orvale('backups', '--store', 'station2.json')
    expect(kept[0] in listed, 'orvale backups does not list %s:\n%s' % (kept[0], listed))
    orvale('restore', os.path.join('backups', kept[0]), '--store', 'station2.json')
    expect(boards(os.path.join(folder, 'station2.json')) == start,
           'the restore did not bring station two back to its starting boards')
