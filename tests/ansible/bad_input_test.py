#!/usr/bin/env python3
"""Runs kestrune.gpib.gpib_config (the collection installed from its
tarball) on bad input, one task per case in a single ansible-playbook run on
this machine, and checks that each case fails with a message naming what is
wrong and changes nothing.

The cases: missing, empty, truncated, non-JSON, wrong-shape, oversized and
hand-made (a key twice, a board number beyond a byte, two boards of one
number) .kce sources and store files; a FIFO as the store; sources that
are folders or hold more boards than the provider takes or pair with
nothing; files on the controller (src) that are missing, folders or not
JSON; unknown boards in `map`; stores that cannot be written (in a folder
that is a file, with a folder where the lock file goes, and - when not run
as root - in a read-only folder); arguments: none or two of src, source and
restore, restore with map, map as a text, board names in small letters,
"none" or a number in map, a board beyond 255 in skip, keep 0, an unknown
language; a backups folder that is a file, restoring a missing backup or a
file that is no backup; shell metacharacters (; $() backticks | quotes
spaces) in the source, src, the store, map, skip and restore. Each task
must fail (failed: true) with a message naming what is wrong, without
`changed`. Then every store and file of the test's folder must be byte for
byte as before, with nothing made beside them and nothing left in the
station's temporary folder, and no marker file that a shell would have made.

Prints one line per check and ends with "ansible: N passed, M failed,
K skipped"; exits non-zero on any failure.

    tests/ansible/bad_input_test.py [--orvale build/native/bin/orvale]
                                    [--collection kestrune-gpib-VERSION.tar.gz] [--keep]

Ansible's settings and temporary files all go to the temporary folder, so
the user's ~/.ansible is left alone.
"""

import argparse
import json
import os
import shutil
import sys
import tempfile

from harness import (TOP, Checks, Failure, add_board, ansible_environment, collection_tarball,
                     contents, differences, expect, install_collection, missing_tools,
                     remote_temporary_files, run_orvale, run_playbook)

MODULE = 'kestrune.gpib.gpib_config'

# The most a .kce or a store file may hold.
LIMIT = 64 << 20

# What a shell would make of the metacharacter arguments: a file of this name.
MARKER = 'PWNED'
# Names that hold every metacharacter of the table, each a way for a shell
# to run `touch PWNED`; none holds '/', so each can be a file's name.
METACHARACTERS = ("semi; touch %s; 'quoted' \"twice\" $(touch %s) `touch %s` | touch %s"
                  % ((MARKER,) * 4))

# Ansible templates task arguments: no case may hold "{{", "{%" or "{#".


class Table:
    def __init__(self, orvale, folder, collections):
        self.orvale = orvale
        self.folder = folder
        self.collections = collections
        self.home = os.path.join(folder, 'ansible-home')
        self.cases = []

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def write(self, name, data):
        path = self.path(name)
        with open(path, 'wb') as out:
            out.write(data)
        return path

    def sparse(self, name, size):
        path = self.path(name)
        with open(path, 'wb'):
            pass
        os.truncate(path, size)
        return path

    def orvale_run(self, *args):
        return run_orvale(self.orvale, *args)

    def add_board(self, store, number, name, *settings):
        add_board(self.orvale, store, number, name, *settings)

    def case(self, what, says, **arguments):
        """A task of the module with `arguments` that must fail with `says`
        in its message."""
        self.cases.append(dict(what=what, says=says, arguments=arguments))

    def set_up(self):
        os.makedirs(self.path('reference'))
        os.makedirs(self.path('station'))
        reference = self.path('reference', 'system.json')
        self.add_board(reference, 0, 'Reference bench', 'prop14=1', 'prop59=5')
        kce = self.path('lab.kce')
        self.orvale_run('export', '--to', kce, '--from', 'system', '--store', reference)
        # A station that the import would change (prop59 is 2 there).
        store = self.path('station', 'system.json')
        self.add_board(store, 0, 'Station', 'prop14=1')

        # Bad sources.
        bad_json = b'[gpib0]\r\nboardNumber = 0\r\n'
        cut = b'{"format": "orvale-kce", "version": 1, "str'
        self.case('a missing .kce', 'does not exist', source=self.path('missing.kce'), store=store)
        for name, data, says in (
                ('empty.kce', b'', 'not valid JSON'),
                ('truncated.kce', cut, 'not valid JSON'),
                ('text.kce', bad_json, 'not valid JSON'),
                ('shape.kce', b'{"format": "orvale-kce", "version": 1, "streams": 7}',
                 'streams: not an object')):
            self.case('a .kce source: %s' % name, says, source=self.write(name, data), store=store)
        self.case('an oversized .kce source', 'larger than the 64 MiB a .kce file may be',
                  source=self.sparse('big.kce', LIMIT + 1), store=store)
        os.makedirs(self.path('folder.kce'))
        os.makedirs(self.path('templates'))
        self.case('a .kce source that is a folder', 'is a folder',
                  source=self.path('folder.kce'), store=store)
        self.case('a template source that is a folder', 'is a folder',
                  source=self.path('templates'), store=store)

        # Bad stores.
        for name, data, says in (
                ('empty.json', b'', 'not valid JSON'),
                ('truncated.json', b'{"version": 1, "items": [', 'not valid JSON'),
                ('text.json', bad_json, 'not valid JSON'),
                ('shape.json', b'{"version": 1, "items": {"a": 1}}', 'is not an array')):
            self.case('a store: %s' % name, says, source=kce, store=self.write(name, data))
        self.case('an oversized store', 'larger than the 64 MiB a store file may be',
                  source=kce, store=self.sparse('big.json', LIMIT + 1))
        # Stores no orvale wrote that cannot be right: a key twice, a board
        # number beyond a byte, two boards of one number; a FIFO.
        with open(store) as handle:
            document = json.load(handle)
        items = json.dumps(document['items'])
        self.case('a store with "items" twice', 'the key "items" appears twice', source=kce,
                  store=self.write('twice.json', ('{"version": 1, "items": %s, "items": []}'
                                                  % items).encode()))
        high = json.loads(items)
        high[0]['ints']['0x58C00013'] = 259
        self.case('a store board numbered 259', 'its boardNumber is 259', source=kce,
                  store=self.write('high.json', json.dumps({'version': 1, 'items': high}).encode()))
        doubled = json.loads(items) + json.loads(items)
        doubled[1]['id'] = '{1D0000F1-2001-3001-4041-424344454601}'
        self.case('a store with two boards numbered 0', 'holds two boards numbered 0', source=kce,
                  store=self.write('doubled.json',
                                   json.dumps({'version': 1, 'items': doubled}).encode()))
        os.mkfifo(self.path('fifo.json'))
        self.case('a store that is a FIFO', 'is not a regular file', source=kce,
                  store=self.path('fifo.json'))
        # A .kce with "streams" twice; a source of more boards than the
        # provider takes; a source whose only board pairs with nothing.
        with open(kce, 'rb') as handle:
            text = handle.read()
        self.case('a .kce with "streams" twice', 'the key "streams" appears twice', store=store,
                  source=self.write('twice.kce', text[:text.rindex(b'}')] + b', "streams": {}}'))
        many = b''.join(b'[gpib%d]\r\nprop14 = 0\r\n' % n for n in range(150))
        self.case('a source of 150 boards', 'holds 150 boards; the provider takes at most 100',
                  source=self.write('many.tpl', many), store=store)
        os.makedirs(self.path('elsewhere'))
        elsewhere = self.path('elsewhere', 'system.json')
        self.add_board(elsewhere, 5, 'Unlike', 'prop57=99', 'prop14=50')
        self.case('a source whose boards pair with nothing',
                  "none of the source's boards (GPIB0) pairs", source=kce, store=elsewhere)

        # Stores that cannot be written, for root too: in a folder that is a
        # file; with a folder where its lock file goes.
        self.write('plain', b'a file, not a folder\n')
        self.case('a store in a folder that is a file', self.path('plain', 'system.json'),
                  source=kce, store=self.path('plain', 'system.json'))
        os.makedirs(self.path('stuck', 'system.json.lock'))
        shutil.copyfile(store, self.path('stuck', 'system.json'))
        self.case('a store whose lock file cannot be made', 'system.json.lock',
                  source=kce, store=self.path('stuck', 'system.json'))
        if os.geteuid() != 0:
            os.makedirs(self.path('locked'))
            shutil.copyfile(store, self.path('locked', 'system.json'))
            os.chmod(self.path('locked'), 0o555)
            self.case('a store in a read-only folder', self.path('locked', 'system.json'),
                      source=kce, store=self.path('locked', 'system.json'))

        # Boards that are not there.
        self.case('an unknown source board in map', 'the source has no board GPIB7',
                  source=kce, store=store, map={'GPIB7': 'GPIB0'})
        self.case('an unknown destination board in map', 'the destination has no board GPIB9',
                  source=kce, store=store, map={'GPIB0': 'GPIB9'})

        # Files on the controller (src): missing, a folder, bad.
        self.case('a src missing on the controller', 'Could not find or access',
                  src=self.path('missing.kce'), store=store)
        self.case('a src that is a folder', 'is not a file', src=self.path('folder.kce'),
                  store=store)
        self.case('a src that is not valid JSON', self.path('text.kce') + ': not valid JSON',
                  src=self.path('text.kce'), store=store)

        # Arguments: the place to import from, board names, numbers and
        # choices.
        self.case('no src, source or restore', 'one of the following is required', store=store)
        self.case('src and source', 'mutually exclusive', src=kce, source=kce, store=store)
        self.case('restore and map', 'mutually exclusive', restore=kce, store=store,
                  map={'GPIB0': 'GPIB0'})
        self.case('map as a text', 'map must be a mapping of source boards',
                  source=kce, store=store, map='GPIB0=GPIB0')
        self.case('a map key in small letters', 'map key: "gpib0" is no board name',
                  source=kce, store=store, map={'gpib0': 'GPIB0'})
        self.case('a map value "none"', 'to leave a board out, list it in skip',
                  source=kce, store=store, map={'GPIB0': 'none'})
        self.case('a map value that is a number', 'is no board name',
                  source=kce, store=store, map={'GPIB0': 2})
        self.case('a board beyond 255 in skip', 'skip: "GPIB256" is no board name',
                  source=kce, store=store, skip=['GPIB256'])
        self.case('keep 0', 'keep must be at least 1', source=kce, store=store, keep=0)
        self.case('an unknown language', 'value of lang must be one of',
                  source=kce, store=store, lang='fr')

        # Backups: a backups folder that is a file; restoring what is not
        # there or is no backup.
        self.case('a backup_dir that is a file', 'is not a folder', source=kce, store=store,
                  backup_dir=self.path('plain'))
        self.case('restore of a missing backup', 'does not exist', store=store,
                  restore=self.path('backups', 'system-20250102-130405-123456.kce'))
        self.case('restore of a file that is no backup', 'no backup orvale made',
                  restore=kce, store=store)

        # Shell metacharacters: orvale gets them as they are and names them
        # in its message; board names are checked before orvale runs.
        odd_source = self.write(METACHARACTERS + '.kce', bad_json)
        self.case('metacharacters in the source', odd_source + ': not valid JSON',
                  source=odd_source, store=store)
        self.case('metacharacters in src', odd_source + ': not valid JSON',
                  src=odd_source, store=store)
        odd_store = self.write(METACHARACTERS + '.json', bad_json)
        self.case('metacharacters in the store', odd_store + ': not valid JSON',
                  source=kce, store=odd_store)
        self.case('metacharacters in a map key', 'map key: "%s" is no board name' % METACHARACTERS,
                  source=kce, store=store, map={METACHARACTERS: 'GPIB0'})
        self.case('metacharacters in a map value', '"%s" is no board name' % METACHARACTERS,
                  source=kce, store=store, map={'GPIB0': METACHARACTERS})
        self.case('metacharacters in skip', 'skip: "%s" is no board name' % METACHARACTERS,
                  source=kce, store=store, skip=[METACHARACTERS])
        self.case('metacharacters in restore', 'does not exist', store=store,
                  restore=self.path(METACHARACTERS + '.kce.missing'))

    def playbook(self):
        """One play of one task per case, run once; answers the exit
        status, what ansible-playbook printed and the results callback's
        report."""
        tasks = []
        for number, case in enumerate(self.cases):
            arguments = dict(dict(lang='en', orvale=self.orvale), **case['arguments'])
            tasks.append({'name': 'case %d' % number, MODULE: arguments,
                          'ignore_errors': True})
        play = [{'name': 'Bad input to gpib_config', 'hosts': 'localhost',
                 'gather_facts': False, 'connection': 'local',
                 'vars': {'ansible_python_interpreter': '{{ ansible_playbook_python }}'},
                 'tasks': tasks}]
        # JSON is YAML: every quote and backslash stays as it is.
        path = os.path.join(self.home, 'bad-input.yml')
        with open(path, 'w') as out:
            json.dump(play, out, indent=2)
        results = os.path.join(self.home, 'results.json')
        env = ansible_environment(self.home, self.collections,
                                  HOME=os.path.join(self.home, 'home'),
                                  ANSIBLE_LOCALHOST_WARNING='0',
                                  ANSIBLE_INVENTORY_UNPARSED_WARNING='0')
        cmd = ['ansible-playbook', '-i', 'localhost,', path]
        return run_playbook(cmd, env, self.folder, results,
                            os.path.join(self.home, 'playbook.log'))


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

    folder = tempfile.mkdtemp(prefix='orvale-bad-input-')
    try:
        try:
            collections = install_collection(
                collection_tarball(options.collection, os.path.join(folder, 'ansible-home')),
                os.path.join(folder, 'ansible-home'))
            table = Table(orvale, folder, collections)
            table.set_up()
            os.makedirs(os.path.join(table.home, 'home'))
            before = contents(folder, {'ansible-home'})
            status, output, report = table.playbook()
        except Failure as failure:
            checks.failed += 1
            print('FAILED: running the table: %s' % failure)
            raise

        results = dict((entry['task'], dict(entry['result'], outcome=entry['outcome']))
                       for entry in report['results'])
        for number, case in enumerate(table.cases):
            def check(number=number, case=case):
                result = results.get('case %d' % number)
                expect(result is not None, 'the task did not run:\n%s' % output[-3000:])
                # Ansible reports the module's failed: true as the task's
                # failure (the callback's result no longer holds the key).
                expect(result['outcome'] == 'failed', 'not failed: %s' % result)
                expect(not result.get('changed'), 'changed: %s' % result)
                message = result.get('msg', '')
                expect(case['says'] in message, 'the message %r does not name %r'
                       % (message, case['says']))
            checks.run(case['what'], check)

        def nothing_changed():
            changes = differences(before, contents(folder, {'ansible-home'}))
            expect(not changes, changes)
            left = remote_temporary_files(table.home)
            expect(not left, 'the temporary folder on the station holds %s' % left)
        checks.run('every store and file is as it was, nothing was made beside them nor left '
                   'in the temporary folder', nothing_changed)

        def no_shell():
            found = [os.path.join(top, name) for top, folders, files in os.walk(folder)
                     for name in folders + files if name == MARKER]
            expect(not found and not os.path.exists(os.path.join(TOP, MARKER)),
                   'a shell ran: %s' % found)
        checks.run('no shell ran (no %s marker)' % MARKER, no_shell)
    except Failure:
        pass
    finally:
        if os.path.isdir(os.path.join(folder, 'locked')):
            os.chmod(os.path.join(folder, 'locked'), 0o755)
        if checks.failed or options.keep:
            print('playbook output and files kept in %s' % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)

    return checks.summary()


if __name__ == '__main__':
    sys.exit(main())
