# Writes every task result of a playbook run, and the run's per-host counts,
# to the JSON file that ROLLOUT_RESULTS_FILE names, beside the normal output
# of the stdout callback. The roll-out test reads it.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
name: results_file
type: aggregate
short_description: Writes task results and counts to a JSON file
description:
- Writes the result of every task on every host, and the per-host counts of
  the run, to the file named by the environment setting ROLLOUT_RESULTS_FILE.
requirements:
- enabled through callbacks_enabled
'''

import json
import os

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'aggregate'
    CALLBACK_NAME = 'results_file'
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self._results = []

    def _record(self, result, outcome):
        self._results.append(dict(host=result._host.get_name(), task=result._task.get_name(),
                                  outcome=outcome, result=result._result))

    def v2_runner_on_ok(self, result):
        self._record(result, 'ok')

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, 'failed')

    def v2_runner_on_skipped(self, result):
        self._record(result, 'skipped')

    def v2_runner_on_unreachable(self, result):
        self._record(result, 'unreachable')

    def v2_playbook_on_stats(self, stats):
        path = os.environ.get('ROLLOUT_RESULTS_FILE')
        if not path:
            return
        counts = dict((host, stats.summarize(host)) for host in sorted(stats.processed))
        with open(path, 'w') as out:
            json.dump(dict(results=self._results, stats=counts), out, indent=2, default=str)
