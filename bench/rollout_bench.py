#!/usr/bin/env python3
"""Times a roll-out of one .kce with the collection's example playbook to
local stations, against ansible.builtin.copy of the same file to the same
stations, in one run, each at the same number of forks.

Every station is this machine (local connection) with a store file of its
own, all alike: BOARDS boards, one field of each off the .kce's value, so
that every roll-out changes every station. Before each timed run the
stations are put back (stores, backups, the record, the copies), outside
the timing; the two playbooks take turns, RUNS times each, and the median
wall time of each is written to OUT as "rollout MS", "copy MS", "stations
N", "forks N", "boards N", "runs N" lines (scripts/bench reads them).

    bench/rollout_bench.py --orvale build/native-release/bin/orvale \\
        --collection kestrune-gpib-VERSION.tar.gz --out rollout.txt \\
        [--stations 30] [--forks 10] [--boards 10] [--runs 5]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, 'tests', 'ansible'))

from harness import (add_board, ansible_environment, install_collection,  # noqa: E402
                     run_orvale)

ROLLOUT = os.path.join(TOP, 'ansible', 'examples', 'rollout.yml')

COPY_PLAY = [{'name': 'Copy the configuration file to every station', 'hosts': 'stations',
              'gather_facts': False,
              'tasks': [{'name': 'Copy it', 'ansible.builtin.copy': {
                  'src': '{{ gpib_file }}', 'dest': '{{ gpib_copy }}', 'mode': '0644'}}]}]


class Bench:
    def __init__(self, options, folder):
        self.options = options
        self.orvale = os.path.abspath(options.orvale)
        self.folder = folder
        self.kce = os.path.join(folder, 'lab.kce')
        self.stations = ['station%02d' % n for n in range(options.stations)]
        self.env = ansible_environment(
            os.path.join(folder, 'ansible-home'),
            install_collection(os.path.abspath(options.collection), folder))

    def station(self, name, *parts):
        return os.path.join(self.folder, 'stations', name, *parts)

    def set_up(self):
        # One store of alike boards; the .kce is it with prop59 of every
        # board at 5 (2 in the stations).
        template = os.path.join(self.folder, 'template', 'system.json')
        reference = os.path.join(self.folder, 'reference', 'system.json')
        for path in (template, reference):
            os.makedirs(os.path.dirname(path))
        for number in range(self.options.boards):
            add_board(self.orvale, template, number, 'Bench %d' % number,
                      'prop14=%d' % (number + 1))
            add_board(self.orvale, reference, number, 'Bench %d' % number,
                      'prop14=%d' % (number + 1), 'prop59=5')
        run_orvale(self.orvale, 'export', '--to', self.kce, '--from', 'system',
                   '--store', reference)
        self.template = template
        inventory = os.path.join(self.folder, 'stations.ini')
        with open(inventory, 'w') as out:
            out.write('[stations]\n')
            for name in self.stations:
                out.write('%s gpib_store=%s gpib_copy=%s\n'
                          % (name, self.station(name, 'system.json'),
                             self.station(name, 'lab.kce')))
            out.write('\n[stations:vars]\nansible_connection=local\n'
                      'ansible_python_interpreter={{ ansible_playbook_python }}\n'
                      'orvale_program=%s\n' % self.orvale)
        self.inventory = inventory
        self.copy_play = os.path.join(self.folder, 'copy.yml')
        with open(self.copy_play, 'w') as out:
            json.dump(COPY_PLAY, out, indent=2)

    def fresh_stations(self):
        shutil.rmtree(os.path.join(self.folder, 'stations'), ignore_errors=True)
        for name in self.stations:
            os.makedirs(self.station(name))
            shutil.copyfile(self.template, self.station(name, 'system.json'))
        record = self.kce + '.backups.yml'
        if os.path.exists(record):
            os.remove(record)

    def timed(self, playbook):
        """Milliseconds of one ansible-playbook run from fresh stations."""
        self.fresh_stations()
        cmd = ['ansible-playbook', '-i', self.inventory, '-f', str(self.options.forks),
               playbook, '-e', 'gpib_file=%s' % self.kce]
        start = time.monotonic()
        done = subprocess.run(cmd, env=self.env, cwd=self.folder, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, universal_newlines=True,
                              stdin=subprocess.DEVNULL)
        elapsed = (time.monotonic() - start) * 1000.0
        # Every station changed: no recap line says changed=0.
        if done.returncode != 0 or 'changed=0' in done.stdout:
            raise RuntimeError('%s failed (%d):\n%s' % (playbook, done.returncode,
                                                        done.stdout[-3000:]))
        return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--orvale', required=True)
    parser.add_argument('--collection', required=True, help='the collection tarball')
    parser.add_argument('--out', required=True)
    parser.add_argument('--stations', type=int, default=30)
    parser.add_argument('--forks', type=int, default=10)
    parser.add_argument('--boards', type=int, default=10)
    parser.add_argument('--runs', type=int, default=5)
    options = parser.parse_args()

    folder = tempfile.mkdtemp(prefix='orvale-rollout-bench-')
    try:
        bench = Bench(options, folder)
        bench.set_up()
        # One run of each first, untimed: Ansible's caches and the page cache.
        bench.timed(ROLLOUT)
        bench.timed(bench.copy_play)
        rollout, copy = [], []
        for _ in range(options.runs):
            rollout.append(bench.timed(ROLLOUT))
            copy.append(bench.timed(bench.copy_play))
    except Exception as failure:  # the bench reports what went wrong, whatever it is
        print('rollout bench: %s (files kept in %s)' % (failure, folder), file=sys.stderr)
        return 1
    shutil.rmtree(folder, ignore_errors=True)
    with open(options.out, 'w') as out:
        out.write('rollout %.0f\ncopy %.0f\nstations %d\nforks %d\nboards %d\nruns %d\n'
                  % (statistics.median(rollout), statistics.median(copy), options.stations,
                     options.forks, options.boards, options.runs))
    print('roll-out %.0f ms, copy %.0f ms (medians of %d runs: %s / %s)'
          % (statistics.median(rollout), statistics.median(copy), options.runs,
             ' '.join('%.0f' % t for t in rollout), ' '.join('%.0f' % t for t in copy)),
          file=sys.stderr)
    return 0


if __name__ == '__main__':
    sys.exit(main())
