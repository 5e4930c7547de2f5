#!/usr/bin/env python3
"""Rolls one .kce out to three stations on this machine with ansible-playbook
and the example playbook, and checks what Ansible and the stores say.

Each station is the local machine with a store file of its own in a temporary
folder, set up with `orvale system add`. The checks:
  - the first run changes every station, and each store then holds the
    settings of the .kce on the board it was paired with;
  - a second run changes nothing and writes nothing;
  - after one station's store is altered by hand, --check --diff shows that
    station's changed field before and after and writes no store;
  - an import into a station without boards fails with the provider
    module's message and its status.
Prints one line per check and ends with "ansible: N passed, M failed";
exits non-zero on any failure.

    tests/ansible/rollout_test.py [--orvale build/native/bin/orvale] [--keep]

Ansible's settings and temporary files all go to the temporary folder, so
the user's ~/.ansible is left alone.
"""

import argparse
import json
import os
import re
import shutil
import sys
import tempfile

from harness import (TOP, Checks, Failure, add_board, ansible_environment, expect,
                     missing_tools, run_orvale, run_playbook)

PLAYBOOK = os.path.join(TOP, 'ansible', 'examples', 'rollout.yml')

STATIONS = ('station1', 'station2', 'station3')

# Store property identifiers of two board settings that an import carries
# over, and their values in the reference configuration (the defaults of a
# new board are 2 and 13).
PROP59 = '0x58C00059'
PROP5A = '0x58C0005A'
REFERENCE_PROP59 = 5
REFERENCE_PROP5A = 10
HAND_PROP59 = 7

# The provider module's refusal of an import into a system without boards,
# in Japanese (the failure check asks for that language).
REFUSED_JA = 'GPIB インターフェイスが存在しないシステムには GPIB 設定をインポートできません。'


class Rollout:
    def __init__(self, orvale, folder):
        self.orvale = orvale
        self.folder = folder
        self.kce = os.path.join(folder, 'lab.kce')
        self.env = self._ansible_environment()
        self.runs = 0

    # --- setting up ---------------------------------------------------------

    def _ansible_environment(self):
        return ansible_environment(os.path.join(self.folder, 'ansible-home'))

    def orvale_run(self, *args):
        return run_orvale(self.orvale, *args)

    def store(self, station):
        return os.path.join(self.folder, station, 'system.json')

    def add_board(self, store, number, name, *settings):
        add_board(self.orvale, store, number, name, *settings)

    def set_up(self):
        # The reference bench: one board with two settings off their defaults.
        reference = os.path.join(self.folder, 'reference', 'system.json')
        os.makedirs(os.path.dirname(reference))
        self.add_board(reference, 0, 'Reference bench', 'prop14=1',
                       'prop59=%d' % REFERENCE_PROP59, 'prop5A=%d' % REFERENCE_PROP5A)
        self.orvale_run('export', '--to', self.kce, '--from', 'system', '--store', reference)
        # station1 has the same board; station2's is numbered 3 (paired by
        # prop14); station3 has two boards with prop14 unset (paired by number).
        for station in STATIONS:
            os.makedirs(os.path.join(self.folder, station))
        self.add_board(self.store('station1'), 0, 'Station 1', 'prop14=1')
        self.add_board(self.store('station2'), 3, 'Station 2', 'prop14=1')
        self.add_board(self.store('station3'), 0, 'Station 3 left')
        self.add_board(self.store('station3'), 1, 'Station 3 right')

    def inventory(self, name, stations):
        path = os.path.join(self.folder, name + '.ini')
        with open(path, 'w') as out:
            out.write('[stations]\n')
            for station in stations:
                out.write('%s gpib_store=%s gpib_folder=%s\n' % (
                    station, self.store(station), os.path.join(self.folder, station, 'incoming')))
            out.write('\n[stations:vars]\n'
                      'ansible_connection=local\n'
                      'ansible_python_interpreter={{ ansible_playbook_python }}\n'
                      'orvale_program=%s\n' % self.orvale)
        return path

    # --- running ------------------------------------------------------------

    def playbook(self, inventory, *options):
        """Runs the example playbook; answers (exit status, what it printed,
        the report of the results callback)."""
        self.runs += 1
        results = os.path.join(self.folder, 'results-%d.json' % self.runs)
        cmd = ['ansible-playbook', '-i', inventory, PLAYBOOK,
               '-e', 'gpib_file=%s' % self.kce] + list(options)
        return run_playbook(cmd, self.env, self.folder, results,
                            os.path.join(self.folder, 'playbook.log'))

    def store_bytes(self):
        found = {}
        for station in STATIONS:
            with open(self.store(station), 'rb') as store:
                found[station] = store.read()
        return found

    def board_ints(self, station, number):
        """The int properties of the board numbered `number` in a store."""
        with open(self.store(station)) as store:
            document = json.load(store)
        for item in document['items']:
            if item.get('ints', {}).get('0x58C00013') == number:
                return item['ints']
        raise Failure('%s has no board %d' % (station, number))


def import_results(report):
    """The import task's result per host, with its outcome ("ok", "failed",
    ...) under "outcome"."""
    return dict((entry['host'], dict(entry['result'], outcome=entry['outcome']))
                for entry in report['results']
                if entry['task'] == 'Import it into the live system')


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--orvale', default=os.path.join(TOP, 'build', 'native', 'bin', 'orvale'))
    parser.add_argument('--keep', action='store_true', help='keep the temporary folder')
    options = parser.parse_args()

    checks = Checks()
    orvale = os.path.abspath(options.orvale)
    missing = missing_tools(orvale)
    if missing:
        print('FAILED: %s' % missing)
        print('ansible: 0 passed, 1 failed')
        return 1

    folder = tempfile.mkdtemp(prefix='orvale-ansible-')
    rollout = Rollout(orvale, folder)
    inventory = rollout.inventory('stations', STATIONS)
    expected_pairs = {'station1': ('GPIB0', 'GPIB0'), 'station2': ('GPIB0', 'GPIB3'),
                      'station3': ('GPIB0', 'GPIB0')}
    try:
        try:
            rollout.set_up()
        except Failure as failure:
            checks.failed += 1
            print('FAILED: setting up the stations: %s' % failure)
            raise

        def first_run():
            before = rollout.store_bytes()
            status, output, report = rollout.playbook(inventory)
            expect(status == 0, 'ansible-playbook exited %d:\n%s' % (status, output))
            results = import_results(report)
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
                       '%s reports no change of %s: %s' % (station, destination,
                                                          result['changes']))
        checks.run('first run changes every station', first_run)

        def second_run():
            before = rollout.store_bytes()
            status, output, report = rollout.playbook(inventory)
            expect(status == 0, 'ansible-playbook exited %d:\n%s' % (status, output))
            for station in STATIONS:
                stats = report['stats'].get(station, {})
                expect(stats.get('changed') == 0 and stats.get('failures') == 0,
                       '%s: %s' % (station, stats))
                expect(import_results(report)[station]['changes'] == [],
                       '%s reports changes' % station)
            expect(rollout.store_bytes() == before, 'a store was written')
        checks.run('second run changes nothing (changed=0, stores untouched)', second_run)

        def check_diff_after_hand_edit():
            # Put one setting of station2's board back by hand.
            with open(rollout.store('station2')) as store:
                document = json.load(store)
            edited = False
            for item in document['items']:
                if item.get('ints', {}).get('0x58C00013') == 3:
                    item['ints'][PROP59] = HAND_PROP59
                    edited = True
            expect(edited, 'station2 has no board 3')
            with open(rollout.store('station2'), 'w') as store:
                json.dump(document, store, indent=2)
            before = rollout.store_bytes()
            status, output, report = rollout.playbook(inventory, '--check', '--diff')
            expect(status == 0, 'ansible-playbook exited %d:\n%s' % (status, output))
            for station, changed in (('station1', 0), ('station2', 1), ('station3', 0)):
                stats = report['stats'].get(station, {})
                expect(stats.get('changed') == changed, '%s: %s' % (station, stats))
            expect(re.search(r'^-prop59 = %d$' % HAND_PROP59, output, re.M) and
                   re.search(r'^\+prop59 = %d$' % REFERENCE_PROP59, output, re.M),
                   'the diff does not show prop59 going from %d to %d:\n%s'
                   % (HAND_PROP59, REFERENCE_PROP59, output))
            expect(re.search(r'GPIB3', output), 'the diff does not name GPIB3')
            expect(rollout.store_bytes() == before, 'check mode wrote a store')
        checks.run('--check --diff after a hand edit shows the field and writes nothing',
                   check_diff_after_hand_edit)

        def refused_without_boards():
            os.makedirs(os.path.join(folder, 'empty'))
            empty = rollout.inventory('empty', ('empty',))
            status, output, report = rollout.playbook(empty, '-e', 'gpib_lang=ja')
            expect(status != 0, 'ansible-playbook succeeded')
            result = import_results(report).get('empty', {})
            expect(result.get('outcome') == 'failed', 'not failed: %s' % result)
            message = result.get('msg', '')
            expect(REFUSED_JA in message, 'message: %r' % message)
            status_value = result.get('status', {}).get('value', '')
            expect(re.fullmatch(r'0x[0-9A-Fa-f]{8}', status_value) and status_value in message,
                   'status %r not in the message %r' % (result.get('status'), message))
            expect(not os.path.exists(rollout.store('empty')),
                   'the refused import wrote a store')
        checks.run('a station without boards fails with the module\'s message and status',
                   refused_without_boards)
    except Failure:
        pass
    finally:
        if checks.failed or options.keep:
            print('playbook output and stores kept in %s' % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)

    return checks.summary()


if __name__ == '__main__':
    sys.exit(main())
