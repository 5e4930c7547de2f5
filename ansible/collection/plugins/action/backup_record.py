# -*- coding: utf-8 -*-

# Notes the backups of a roll-out in a YAML file on the controller, for a
# later rollback: the whole file written anew beside itself and renamed over
# it, and only when it would change.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import tempfile

import yaml

from ansible.module_utils.common.text.converters import to_bytes, to_text
from ansible.parsing.yaml.dumper import AnsibleDumper
from ansible.plugins.action import ActionBase


def record_text(backups):
    noted = dict((to_text(station), to_text(backup)) for station, backup in backups.items()
                 if backup)
    # Ansible's dumper writes its own kinds of text (from variables) as texts.
    return noted, yaml.dump({'gpib_backups': noted}, Dumper=AnsibleDumper,
                            default_flow_style=False, allow_unicode=True, sort_keys=True)


def write_whole(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix='.%s.' % os.path.basename(path))
    try:
        with os.fdopen(handle, 'wb') as out:
            out.write(to_bytes(text))
            out.flush()
            os.fsync(out.fileno())
        os.rename(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


class ActionModule(ActionBase):

    TRANSFERS_FILES = False

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp  # has no effect since Ansible 2.5

        # Raises AnsibleActionFail, which Ansible reports as the task's failure.
        dummy, args = self.validate_argument_spec(argument_spec=dict(
            path=dict(type='path', required=True),
            backups=dict(type='dict', required=True),
        ))
        path = args['path']
        noted, text = record_text(args['backups'])
        result.update(path=path, backups=noted, changed=False)
        if not noted:
            return result
        try:
            with open(path, 'rb') as kept:
                if kept.read() == to_bytes(text):
                    return result
        except (IOError, OSError):
            pass
        result['changed'] = True
        if self._play_context.check_mode:
            return result
        try:
            write_whole(path, text)
        except (IOError, OSError) as error:
            result.update(failed=True, changed=False,
                          msg='the record %s cannot be written: %s' % (path, to_text(error)))
        return result
