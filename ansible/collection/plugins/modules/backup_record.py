# -*- coding: utf-8 -*-

# The documentation of the action plugin backup_record, which runs on the
# controller alone.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


DOCUMENTATION = r'''
---
module: backup_record
short_description: Note the backups of a roll-out in a file on the controller
version_added: 1.0.0
author:
- Kestrune GPIB developers (!UNKNOWN)
description:
- Writes the backups that M(kestrune.gpib.gpib_config) returned as
  C(backup_file), by station, into a YAML file on the controller, as the
  variable C(gpib_backups); a later play given that file (C(-e @FILE))
  restores each station from its backup.
- Runs on the controller alone, without a module on any station; run it
  once per play (C(run_once)).
- Writes the whole file anew (a temporary file renamed over it, readable by
  its owner only), and only when it would hold something else; with no
  backups at all it leaves the file as it is, so a run that changed nothing
  keeps the record of the run before.
extends_documentation_fragment:
- ansible.builtin.action_common_attributes
options:
  path:
    description:
    - The file on the controller.
    type: path
    required: true
  backups:
    description:
    - The backup on each station, by inventory name; stations without one
      are left out.
    type: dict
    required: true
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  platform:
    platforms: posix
seealso:
- module: kestrune.gpib.gpib_config
'''

EXAMPLES = r'''
- name: Note each changed station's backup
  kestrune.gpib.backup_record:
    path: /srv/lab/bench.kce.backups.yml
    # The backup_file of each station's task registered as gpib, if any.
    backups: >-
      {{ dict(ansible_play_hosts_all | zip(ansible_play_hosts_all
              | map('extract', hostvars)
              | map(attribute='gpib.backup_file', default=''))) }}
  run_once: true
'''

RETURN = r'''
path:
  description: The file on the controller.
  returned: always
  type: str
backups:
  description: The backups noted, by station.
  returned: always
  type: dict
  sample: {"bench01.lab.example": "/var/lib/orvale/backups/system-20250102-130405-123456.kce"}
'''
