#!/usr/bin/env python3
"""The plug-in's effect descriptions for the editors, checked.

  check_descriptions.py check KDENLIVE_EFFECTS_DIR KDENLIVE_XML SHOTCUT_DIR NAMES PRESETS
  check_descriptions.py project KDENLIVE_XML CLIP OUT.mlt [PARAMETER=LABEL ...]

check: the Kdenlive file against what the description files Kdenlive ships use
(their elements, attributes and parameter types: the schema they share), and
both editors' files against the plug-in's parameter names (NAMES, one a line)
and its presets (PRESETS, one name a line, in order). Prints one line per
problem and exits 1 if there is any.

project: writes an MLT project of CLIP with the filter as Kdenlive saves it:
every described parameter at its default, or at the list entry LABEL.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

problems = []


def problem(text):
    problems.append(text)
    print("check_descriptions: " + text, file=sys.stderr)


def effects_of(root):
    return [root] if root.tag == "effect" else list(root.iter("effect"))


def learn_schema(directory):
    schema = {"effect_attributes": set(), "effect_children": set(), "types": {}}
    for name in sorted(os.listdir(directory)):
        if not name.endswith(".xml"):
            continue
        try:
            root = ET.parse(os.path.join(directory, name)).getroot()
        except ET.ParseError:
            continue
        for effect in effects_of(root):
            schema["effect_attributes"] |= set(effect.attrib)
            schema["effect_children"] |= {child.tag for child in effect}
            for parameter in effect.iter("parameter"):
                kind = parameter.get("type", "")
                attributes, children = schema["types"].setdefault(kind, (set(), set()))
                attributes |= set(parameter.attrib)
                children |= {child.tag for child in parameter}
    return schema


def numbers(text, separator):
    return [float(v) for v in text.split(separator)]


def check_kdenlive(effects_dir, path, names, presets):
    schema = learn_schema(effects_dir)
    if len(schema["types"]) < 5:
        problem("no description files to learn from in " + effects_dir)
        return
    text = open(path, encoding="utf-8").read()
    if "<!DOCTYPE kpartgui>" not in text:
        problem(path + ": no kpartgui document type")
    root = ET.fromstring(text)
    if root.tag != "effect":
        problem(path + ": the root is <%s>, not <effect>" % root.tag)
        return
    for attribute in root.attrib:
        if attribute not in schema["effect_attributes"]:
            problem("effect attribute %s is in no shipped file" % attribute)
    for child in root:
        if child.tag not in schema["effect_children"]:
            problem("<%s> in <effect> is in no shipped file" % child.tag)
    if root.get("tag") != "frei0r.vyr_denoiser" or not root.get("id"):
        problem("tag is %r, not frei0r.vyr_denoiser, or no id" % root.get("tag"))
    for required in ("name", "description", "author"):
        if root.find(required) is None or not (root.find(required).text or "").strip():
            problem("no <%s>" % required)
    seen = set()
    for parameter in root.iter("parameter"):
        name, kind = parameter.get("name"), parameter.get("type")
        where = "parameter %s" % name
        if name not in names:
            problem(where + ": the plug-in has no parameter of that name")
        if name in seen:
            problem(where + ": described twice")
        seen.add(name)
        if kind not in schema["types"]:
            problem(where + ": type %r is in no shipped file" % kind)
            continue
        attributes, children = schema["types"][kind]
        for attribute in parameter.attrib:
            if attribute not in attributes:
                problem(where + ": attribute %s is in no shipped %s parameter" % (attribute, kind))
        for child in parameter:
            if child.tag not in children:
                problem(where + ": <%s> is in no shipped %s parameter" % (child.tag, kind))
        if parameter.find("name") is None:
            problem(where + ": no <name>")
        default = float(parameter.get("default"))
        if kind in ("constant", "animated", "double"):
            low, high = float(parameter.get("min")), float(parameter.get("max"))
            factor = float(parameter.get("factor", "1"))
            if not (low <= default * factor <= high) or low >= high:
                problem(where + ": default %g times %g is outside %g..%g" % (default, factor, low, high))
            if not (low / factor >= 0 and high / factor <= 1):
                problem(where + ": %g..%g over %g leaves the plug-in's 0..1" % (low, high, factor))
        elif kind == "bool":
            if default not in (0, 1):
                problem(where + ": default %g is not 0 or 1" % default)
        elif kind == "list":
            values = numbers(parameter.get("paramlist"), ";")
            labels = parameter.find("paramlistdisplay").text.split(",")
            if len(values) != len(labels):
                problem(where + ": %d values, %d labels" % (len(values), len(labels)))
            if default not in values:
                problem(where + ": default %g is not in the list" % default)
            if any(not 0 <= v <= 1 for v in values):
                problem(where + ": a value outside 0..1")
    preset = root.find("parameter[@name='preset']")
    if preset is None:
        problem("no preset list")
    else:
        labels = preset.find("paramlistdisplay").text.split(",")[1:]
        values = numbers(preset.get("paramlist"), ";")
        expected = [" ".join(p.replace(",", " ").split()) for p in presets]
        if labels != expected:
            problem("the preset list is %s, not the presets %s" % (labels, expected))
        if values != [k / 8 for k in range(len(presets) + 1)]:
            problem("the preset values are %s, not k/8" % values)
    algorithm = root.find("parameter[@name='algorithm']")
    if algorithm is not None:
        values = numbers(algorithm.get("paramlist"), ";")
        last = len(values) - 1
        if any(abs(v - k / last) > 1e-12 for k, v in enumerate(values)):
            problem("the algorithm values are %s, not k/%d" % (values, last))
    for name, kind in (("automatic", "bool"), ("careful", "bool"), ("gpu", "bool"),
                       ("noise_model", "list")):
        p = root.find("parameter[@name='%s']" % name)
        if p is None or p.get("type") != kind:
            problem("%s is not a %s" % (name, kind))
    for name in ("strength", "temporal", "spatial", "bilateral_spatial", "bilateral_photometric"):
        p = root.find("parameter[@name='%s']" % name)
        if p is None or (p.get("min"), p.get("max"), p.get("factor")) != ("0", "100", "100"):
            problem("%s is not a strength 0..100" % name)


def check_shotcut(directory, names, kdenlive):
    meta = open(os.path.join(directory, "meta.qml"), encoding="utf-8").read()
    ui = open(os.path.join(directory, "ui.qml"), encoding="utf-8").read()
    if 'mlt_service: "frei0r.vyr_denoiser"' not in meta or 'qml: "ui.qml"' not in meta:
        problem("meta.qml: not the frei0r.vyr_denoiser filter with ui.qml")
    used = set(re.findall(r"filter\.(?:set|getDouble)\('([a-z_]+)'", ui))
    used |= set(re.findall(r"property: '([a-z_]+)'", meta))
    used |= set(re.findall(r"\['([a-z_]+)', [0-9.]+\]", ui))
    for name in sorted(used - set(names)):
        problem("shotcut: the plug-in has no parameter %s" % name)
    root = ET.parse(kdenlive).getroot()
    for parameter in root.iter("parameter"):
        if parameter.get("name") not in used:
            problem("shotcut: no control for %s" % parameter.get("name"))
        if parameter.get("type") == "list":
            for label in parameter.find("paramlistdisplay").text.split(","):
                if parameter.get("name") != "period" and "'%s'" % label not in ui:
                    problem("shotcut: no choice %r of %s" % (label, parameter.get("name")))


def write_project(kdenlive, clip, out, choices):
    root = ET.parse(kdenlive).getroot()
    properties = {"mlt_service": root.get("tag"), "kdenlive_id": root.get("id")}
    for parameter in root.iter("parameter"):
        properties[parameter.get("name")] = parameter.get("default")
    for choice in choices:
        name, label = choice.split("=", 1)
        parameter = root.find("parameter[@name='%s']" % name)
        labels = parameter.find("paramlistdisplay").text.split(",")
        properties[name] = parameter.get("paramlist").split(";")[labels.index(label)]
    with open(out, "w", encoding="utf-8") as f:
        f.write('<mlt LC_NUMERIC="C"><producer id="clip"><property name="resource">%s</property>\n'
                % clip)
        f.write("<filter>\n")
        for name, value in properties.items():
            f.write('<property name="%s">%s</property>\n' % (name, value))
        f.write("</filter></producer>\n")
        f.write('<playlist id="main"><entry producer="clip"/></playlist></mlt>\n')


def lines(path):
    return [line.rstrip("\n") for line in open(path, encoding="utf-8") if line.strip()]


if __name__ == "__main__":
    if sys.argv[1] == "check":
        effects_dir, kdenlive, shotcut, names_file, presets_file = sys.argv[2:7]
        names = lines(names_file)
        check_kdenlive(effects_dir, kdenlive, names, lines(presets_file))
        check_shotcut(shotcut, names, kdenlive)
        sys.exit(1 if problems else 0)
    write_project(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
