#!/usr/bin/env python3
"""Rolls one .kce out to three stations on this machine with the example
playbooks of the collection kestrune.gpib, installed from its tarball, and
checks what Ansible and the stations say.

Each station is the local machine with a store file (and its backups) in a
folder of its own in a temporary folder, set up with `orvale system add`.
The checks:
  - the first run changes every station, each store then holds the settings
    of the .kce on the board it was paired with, each station returns the
    backup orvale kept as backup_file (holding the boards as they were), the
    controller's record names them, and no copy of the file is left behind;
  - a second run changes nothing and writes nothing;
  - after one station's store is altered by hand, --check --diff shows that
    station's changed field before and after, and only board fields, and
    leaves every station's folder byte for byte as it was;
  - rollback.yml with the record brings every station back to its boards
    before the first run (its --check --diff first, writing nothing);
  - a source board that pairs with nothing gives a warning, one that skip
    leaves out gives none, and an import in which no board pairs fails;
  - an import into a station without boards fails with the provider
    module's message and its status;
  - drift.yml reports a hand-made change of an identity field, which the
    roll-out's --check --diff does not show, and a board one station has
    more than the reference.
Prints one line per check and ends with "ansible: N passed, M failed,
K skipped"; exits non-zero on any failure.

    tests/ansible/rollout_test.py [--orvale build/native/bin/orvale]
                                  [--collection kestrune-gpib-VERSION.tar.gz] [--keep]

Without --collection the tarball is built from ansible/collection. Ansible's
settings and temporary files all go to the temporary folder, so the user's
~/.ansible is left alone.
"""

import argparse
import json
import os
import re
import shutil
import sys
import tempfile

from harness import (TOP, Checks, Failure, add_board, ansible_environment, collection_tarball,
                     contents, differences, expect, install_collection, missing_tools,
                     remote_temporary_files, run_orvale, run_playbook)

EXAMPLES = os.path.join(TOP, 'ansible', 'examples')

STATIONS = ('station1', 'station2', 'station3')
FLEET = ('fleet1', 'fleet2', 'fleet3')

# Store property identifiers of two board settings that an import carries
# over, and their values in the reference configuration (the defaults of a
# new board are 2 and 13); and of prop57, an identity field, which an import
# keeps.
PROP59 = '0x58C00059'
PROP5A = '0x58C0005A'
PROP57 = '0x58C00057'
BOARD_NUMBER = '0x58C00013'
REFERENCE_PROP59 = 5
REFERENCE_PROP5A = 10
HAND_PROP59 = 7
HAND_PROP57 = 7

# The provider module's refusal of an import into a system without boards,
# in Japanese (the failure check asks for that language).
REFUSED_JA = 'GPIB インターフェイスが存在しないシステムには GPIB 設定をインポートできません。'

IMPORT_TASK = 'Import the configuration into the live system'
RESTORE_TASK = 'Restore the live system from the backup'


class Rollout:
    def __init__(self, orvale, folder, collections):
        self.orvale = orvale
        self.folder = folder
        self.kce = os.path.join(folder, 'lab.kce')
        self.record = self.kce + '.backups.yml'
        self.home = os.path.join(folder, 'ansible-home')
        self.env = ansible_environment(self.home, collections)
        self.runs = 0

    # --- setting up ---------------------------------------------------------

    def orvale_run(self, *args):
        return run_orvale(self.orvale, *args)

    def station_folder(self, station):
        return os.path.join(self.folder, station)

    def store(self, station):
        return os.path.join(self.folder, station, 'system.json')

    def add_board(self, station, number, name, *settings):
        os.makedirs(self.station_folder(station), exist_ok=True)
        add_board(self.orvale, self.store(station), number, name, *settings)

    def export(self, kce, station):
        self.orvale_run('export', '--to', kce, '--from', 'system', '--store', self.store(station))

    def set_up(self):
        # The reference bench: one board with two settings off their defaults.
        self.add_board('reference', 0, 'Reference bench', 'prop14=1',
                       'prop59=%d' % REFERENCE_PROP59, 'prop5A=%d' % REFERENCE_PROP5A)
        self.export(self.kce, 'reference')
        # station1 has the same board; station2's is numbered 3 (paired by
        # prop14); station3 has two boards with prop14 unset (paired by number).
        self.add_board('station1', 0, 'Station 1', 'prop14=1')
        self.add_board('station2', 3, 'Station 2', 'prop14=1')
        self.add_board('station3', 0, 'Station 3 left')
        self.add_board('station3', 1, 'Station 3 right')
        # A source of two boards of which the second, GPIB7, pairs with no
        # board of the pairing stations; pair3's board pairs with neither.
        self.add_board('two-boards', 0, 'Bench', 'prop14=1', 'prop59=%d' % REFERENCE_PROP59)
        self.add_board('two-boards', 7, 'Odd one', 'prop14=77', 'prop57=77')
        self.export(os.path.join(self.folder, 'two.kce'), 'two-boards')
        for station in ('pair1', 'pair2'):
            self.add_board(station, 0, 'Pairing', 'prop14=1')
        self.add_board('pair3', 9, 'Unlike', 'prop14=99', 'prop57=99')
        # A fleet of three alike stations, for the drift report.
        for station in FLEET:
            self.add_board(station, 0, 'Fleet bench', 'prop14=1')

    def inventory(self, name, stations, **per_station):
        """An inventory of local stations, each with its own store;
        `per_station` gives more variables by station, as inventory text."""
        path = os.path.join(self.folder, name + '.ini')
        with open(path, 'w') as out:
            out.write('[stations]\n')
            for station in stations:
                out.write('%s gpib_store=%s %s\n' % (station, self.store(station),
                                                     per_station.get(station, '')))
            out.write('\n[stations:vars]\n'
                      'ansible_connection=local\n'
                      'ansible_python_interpreter={{ ansible_playbook_python }}\n'
                      'orvale_program=%s\n' % self.orvale)
        return path

    # --- running ------------------------------------------------------------

    def playbook(self, name, inventory, *options):
        """Runs the example playbook `name`; answers (exit status, what it
        printed, the report of the results callback)."""
        self.runs += 1
        results = os.path.join(self.folder, 'results-%d.json' % self.runs)
        cmd = ['ansible-playbook', '-i', inventory, os.path.join(EXAMPLES, name)] + list(options)
        return run_playbook(cmd, self.env, self.folder, results,
                            os.path.join(self.folder, 'playbook.log'))

    def rollout(self, inventory, *options, source=None):
        return self.playbook('rollout.yml', inventory, '-e', 'gpib_file=%s' % (source or self.kce),
                             *options)

    def station_contents(self, stations=STATIONS):
        return dict((station, contents(self.station_folder(station))) for station in stations)

    def store_bytes(self, stations=STATIONS):
        found = {}
        for station in stations:
            with open(self.store(station), 'rb') as store:
                found[station] = store.read()
        return found

    def edit_board(self, station, number, prop, value):
        """Sets one property of a board in a store, by hand."""
        with open(self.store(station)) as store:
            document = json.load(store)
        edited = False
        for item in document['items']:
            if item.get('ints', {}).get(BOARD_NUMBER) == number:
                item['ints'][prop] = value
                edited = True
        expect(edited, '%s has no board %d' % (station, number))
        with open(self.store(station), 'w') as store:
            json.dump(document, store, indent=2)

    def board_ints(self, station, number):
        """The int properties of the board numbered `number` in a store."""
        with open(self.store(station)) as store:
            document = json.load(store)
        for item in document['items']:
            if item.get('ints', {}).get(BOARD_NUMBER) == number:
                return item['ints']
        raise Failure('%s has no board %d' % (station, number))

    def fields(self, place, station=None):
        """Every field of every board of a place, by board, as orvale shows
        them."""
        args = ['show', place, '--json']
        if station:
            args += ['--store', self.store(station)]
        document = json.loads(self.orvale_run(*args))
        return dict((board['board'], board['fields']) for board in document['boards'])

    def no_temporary_files(self):
        left = remote_temporary_files(self.home)
        expect(not left, 'the stations\' temporary folder holds %s' % left)


def task_results(report, task):
    """A task's result per host, with its outcome ("ok", "failed", ...)
    under "outcome"."""
    return dict((entry['host'], dict(entry['result'], outcome=entry['outcome']))
                for entry in report['results'] if entry['task'] == task)


def expect_played(status, output, report, stations, changed):
    expect(status == 0, 'ansible-playbook exited %d:\n%s' % (status, output[-3000:]))
    for station in stations:
        stats = report['stats'].get(station, {})
        expect(stats.get('changed') == changed.get(station, 0) and stats.get('failures') == 0,
               '%s: %s, expected changed=%d' % (station, stats, changed.get(station, 0)))


def changing_every(stations):
    """The changed count of a roll-out that changes every station: one
    import each, and on the first the record of the backups."""
    return dict((station, 2 if number == 0 else 1) for number, station in enumerate(stations))


def only_board_fields(output):
    """Every diff line of the output is a board field ("field = value") and
    every diff header names a board."""
    for line in output.splitlines():
        if line.startswith(('--- ', '+++ ')):
            expect(re.match(r'^(---|\+\+\+) (before|after): GPIB\d+ \(', line),
                   'a diff of something else than a board: %r' % line)
        elif line.startswith(('-', '+')) and not line.startswith(('---', '+++')):
            expect(re.match(r'^[-+][A-Za-z0-9]+ = ', line),
                   'a diff line that is no board field: %r' % line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--orvale', default=os.path.join(TOP, 'build', 'native', 'bin', 'orvale'))
    parser.add_argument('--collection', help='the collection tarball (default: build it)')
    parser.add_argument('--keep', action='store_true', help='keep the temporary folder')
    options = parser.parse_args()

    checks = Checks()
    orvale = os.path.abspath(options.orvale)
    missing = missing_tools(orvale)
    if missing:
        print('FAILED: %s' % missing)
        print('ansible: 0 passed, 1 failed, 0 skipped')
        return 1

    folder = tempfile.mkdtemp(prefix='orvale-ansible-')
    try:
        try:
            collections = install_collection(collection_tarball(options.collection, folder),
                                             folder)
            rollout = Rollout(orvale, folder, collections)
            rollout.set_up()
        except Failure as failure:
            checks.failed += 1
            print('FAILED: setting up the collection and the stations: %s' % failure)
            raise
        inventory = rollout.inventory('stations', STATIONS)
        expected_pairs = {'station1': ('GPIB0', 'GPIB0'), 'station2': ('GPIB0', 'GPIB3'),
                          'station3': ('GPIB0', 'GPIB0')}
        before_first = dict((station, rollout.fields('system', station)) for station in STATIONS)
        backups = {}

        def first_run():
            before = rollout.store_bytes()
            status, output, report = rollout.rollout(inventory)
            expect_played(status, output, report, STATIONS, changing_every(STATIONS))
            results = task_results(report, IMPORT_TASK)
            after = rollout.store_bytes()
            for station in STATIONS:
                result = results.get(station)
                expect(result is not None, '%s did not run the import' % station)
                expect(result.get('changed') is True, '%s not changed: %s' % (station, result))
                expect(after[station] != before[station], '%s store not written' % station)
                source, destination = expected_pairs[station]
                expect({'source': source, 'destination': destination} in result['pairs'],
                       '%s pairs %s, expected %s -> %s' % (station, result['pairs'],
                                                           source, destination))
                ints = rollout.board_ints(station, int(destination[4:]))
                expect(ints.get(PROP59) == REFERENCE_PROP59 and
                       ints.get(PROP5A) == REFERENCE_PROP5A,
                       '%s %s holds %s' % (station, destination, ints))
                expect(any(change['board'] == destination for change in result['changes']),
                       '%s reports no change of %s: %s'
                       % (station, destination, result['changes']))
                expect(result.get('source') == rollout.kce,
                       '%s names the source %r' % (station, result.get('source')))
                # The backup holds the boards as they were.
                backup = result.get('backup_file')
                expect(backup and os.path.isfile(backup) and
                       backup.startswith(rollout.station_folder(station) + os.sep),
                       '%s backup_file %r' % (station, backup))
                expect(rollout.fields(backup) == before_first[station],
                       '%s: the backup does not hold the boards as they were' % station)
                backups[station] = backup
            with open(rollout.record) as record:
                noted = record.read()
            for station in STATIONS:
                expect('%s: %s' % (station, backups[station]) in noted,
                       'the record does not name %s\'s backup:\n%s' % (station, noted))
            rollout.no_temporary_files()
        checks.run('first run changes every station, each returns its backup, the record '
                   'names them', first_run)

        def second_run():
            before = rollout.station_contents()
            with open(rollout.record, 'rb') as record:
                noted = record.read()
            status, output, report = rollout.rollout(inventory)
            expect_played(status, output, report, STATIONS, {})
            for station, result in task_results(report, IMPORT_TASK).items():
                expect(result['changes'] == [] and 'backup_file' not in result,
                       '%s reports changes or a backup: %s' % (station, result))
            expect(not differences(before, rollout.station_contents()),
                   'a station was written: %s' % differences(before, rollout.station_contents()))
            with open(rollout.record, 'rb') as record:
                expect(record.read() == noted, 'the record was written')
            rollout.no_temporary_files()
        checks.run('second run changes nothing (changed=0, stations untouched)', second_run)

        def check_diff_after_hand_edit():
            rollout.edit_board('station2', 3, PROP59, HAND_PROP59)
            before = rollout.station_contents()
            with open(rollout.record, 'rb') as record:
                noted = record.read()
            status, output, report = rollout.rollout(inventory, '--check', '--diff')
            expect_played(status, output, report, STATIONS, {'station2': 1})
            expect(re.search(r'^-prop59 = %d$' % HAND_PROP59, output, re.M) and
                   re.search(r'^\+prop59 = %d$' % REFERENCE_PROP59, output, re.M),
                   'the diff does not show prop59 going from %d to %d:\n%s'
                   % (HAND_PROP59, REFERENCE_PROP59, output))
            expect(re.search(r'^--- before: GPIB3 \(system\)$', output, re.M),
                   'the diff does not name GPIB3')
            only_board_fields(output)
            changes = differences(before, rollout.station_contents())
            expect(not changes, 'check mode wrote on a station: %s' % changes)
            with open(rollout.record, 'rb') as record:
                expect(record.read() == noted, 'check mode wrote the record')
            rollout.no_temporary_files()
        checks.run('--check --diff after a hand edit shows only the board field and leaves '
                   'every station byte for byte as it was', check_diff_after_hand_edit)

        def rollback():
            expect(len(backups) == len(STATIONS), 'the first run returned no backups')
            before = rollout.station_contents()
            status, output, report = rollout.playbook('rollback.yml', inventory,
                                                      '-e', '@' + rollout.record,
                                                      '--check', '--diff')
            expect_played(status, output, report, STATIONS,
                          dict((station, 1) for station in STATIONS))
            expect(re.search(r'^\+prop59 = 2$', output, re.M), 'the rollback diff:\n%s' % output)
            only_board_fields(output)
            changes = differences(before, rollout.station_contents())
            expect(not changes, 'the rollback\'s check mode wrote on a station: %s' % changes)

            status, output, report = rollout.playbook('rollback.yml', inventory,
                                                      '-e', '@' + rollout.record)
            expect_played(status, output, report, STATIONS,
                          dict((station, 1) for station in STATIONS))
            results = task_results(report, RESTORE_TASK)
            for station in STATIONS:
                expect(rollout.fields('system', station) == before_first[station],
                       '%s is not back to its boards before the roll-out' % station)
                kept = results[station].get('backup_file')
                expect(kept and kept != backups[station] and os.path.isfile(kept),
                       '%s: the restore kept no backup of its own: %r' % (station, kept))
        checks.run('rollback.yml restores every station from the backup the roll-out returned',
                   rollback)

        pairing = rollout.inventory('pairing', ('pair1', 'pair2', 'pair3'),
                                    pair2='gpib_skip=\'["GPIB7"]\'')
        pairing_runs = {}

        def pairing_run():
            if not pairing_runs:
                pairing_runs['before'] = rollout.store_bytes(('pair3',))
                pairing_runs['run'] = rollout.rollout(
                    pairing, source=os.path.join(rollout.folder, 'two.kce'))
            return pairing_runs['run']

        def unpaired_warns():
            status, output, report = pairing_run()
            result = task_results(report, IMPORT_TASK).get('pair1', {})
            expect(result.get('outcome') == 'ok' and result.get('changed') is True,
                   'pair1 not imported: %s' % result)
            expect(result.get('unpaired') == ['GPIB7'], 'unpaired: %r' % result.get('unpaired'))
            warnings = [w for w in result.get('warnings', []) if 'GPIB7' in w]
            expect(len(warnings) == 1, 'pair1 warnings: %r' % result.get('warnings'))
            expect(re.search(r'\[WARNING\]: GPIB7 of the source pairs with no board', output),
                   'no warning shown:\n%s' % output)
            result = task_results(report, IMPORT_TASK).get('pair2', {})
            expect(result.get('outcome') == 'ok' and not result.get('warnings') and
                   result.get('unpaired') == [], 'pair2 (GPIB7 skipped): %s' % result)
        checks.run('a board that pairs with nothing gives a warning, one left out with skip none',
                   unpaired_warns)

        def none_pairs_fails():
            status, output, report = pairing_run()
            expect(status != 0, 'ansible-playbook succeeded')
            result = task_results(report, IMPORT_TASK).get('pair3', {})
            expect(result.get('outcome') == 'failed' and not result.get('changed'),
                   'pair3 not failed: %s' % result)
            expect("none of the source's boards (GPIB0, GPIB7) pairs" in result.get('msg', ''),
                   'message: %r' % result.get('msg'))
            expect(rollout.store_bytes(('pair3',)) == pairing_runs['before'],
                   'the failed import wrote pair3\'s store')
        checks.run('an import in which no board pairs fails and writes nothing',
                   none_pairs_fails)

        def refused_without_boards():
            # A live system whose store holds no board (one added and removed).
            rollout.add_board('empty', 0, 'Gone')
            rollout.orvale_run('system', 'remove', '--store', rollout.store('empty'),
                               '--number', '0')
            before = rollout.station_contents(('empty',))
            empty = rollout.inventory('empty', ('empty',))
            status, output, report = rollout.rollout(empty, '-e', 'gpib_lang=ja')
            expect(status != 0, 'ansible-playbook succeeded')
            result = task_results(report, IMPORT_TASK).get('empty', {})
            expect(result.get('outcome') == 'failed', 'not failed: %s' % result)
            message = result.get('msg', '')
            expect(REFUSED_JA in message, 'message: %r' % message)
            status_value = result.get('status', {}).get('value', '')
            expect(re.fullmatch(r'0x[0-9A-Fa-f]{8}', status_value) and status_value in message,
                   'status %r not in the message %r' % (result.get('status'), message))
            changes = differences(before, rollout.station_contents(('empty',)))
            expect(not changes, 'the refused import wrote on the station: %s' % changes)
            rollout.no_temporary_files()
        checks.run('a station without boards fails with the module\'s message and status',
                   refused_without_boards)

        def drift_of_an_identity_field():
            fleet = rollout.inventory('fleet', FLEET)
            status, output, report = rollout.rollout(fleet)
            expect_played(status, output, report, FLEET, changing_every(FLEET))
            reference = rollout.board_ints('fleet1', 0).get(PROP57)
            rollout.edit_board('fleet3', 0, PROP57, HAND_PROP57)
            # fleet2 gets a board that the others lack.
            rollout.add_board('fleet2', 1, 'Extra bench', 'prop14=2')
            # An import keeps identity fields: the roll-out sees nothing to do.
            status, output, report = rollout.rollout(fleet, '--check', '--diff')
            expect_played(status, output, report, FLEET, {})
            status, output, report = rollout.playbook('drift.yml', fleet)
            expect(status != 0, 'drift.yml reported no drift:\n%s' % output[-3000:])
            for station in FLEET:
                stats = report['stats'].get(station, {})
                expect(stats.get('failures') == (0 if station == 'fleet1' else 1),
                       '%s: %s' % (station, stats))
            found = task_results(report, 'Find the fields that differ from the reference '
                                         'station\'s')
            drift = found['fleet3'].get('ansible_facts', {}).get('gpib_drift')
            expect(drift == [{'board': 'GPIB0', 'field': 'prop57', 'value': HAND_PROP57,
                              'reference': reference}], 'fleet3 drift: %r' % (drift,))
            drift = found['fleet2'].get('ansible_facts', {}).get('gpib_drift')
            expect(drift == [{'board': 'GPIB1', 'field': None, 'value': 'Extra bench',
                              'reference': None}], 'fleet2 drift: %r' % (drift,))
            reported = task_results(report, 'Report them')['fleet3'].get('msg', '')
            expect('GPIB0 prop57: %d (fleet1: %d)' % (HAND_PROP57, reference) in reported,
                   'the report says %r' % reported)
        checks.run('drift.yml reports a hand-made change of an identity field that --diff '
                   'does not show, and a board the reference lacks', drift_of_an_identity_field)
    except Failure:
        pass
    finally:
        if checks.failed or options.keep:
            print('playbook output and stations kept in %s' % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)

    return checks.summary()


if __name__ == '__main__':
    sys.exit(main())
