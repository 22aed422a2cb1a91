// Shotcut's panel of the filter (ui.qml, copied beside this file), run
// against a stand-in for Shotcut's filter object: what a new filter gets,
// what each control writes, what a saved filter shows.
import QtQuick 2.12
import QtTest 1.2

TestCase {
    id: test
    name: "VyrDenoiserPanel"
    when: windowShown
    width: 400
    height: 500

    QtObject {
        id: filter
        property bool isNew: true
        property var values: ({})
        function set(name, value) { values[name] = Number(value) }
        function getDouble(name) { return values[name] === undefined ? 0 : values[name] }
    }

    Loader { id: loader }

    function panel(isNew, values) {
        filter.isNew = isNew
        filter.values = values
        loader.source = ""
        loader.source = Qt.resolvedUrl("ui.qml")
        verify(loader.status === Loader.Ready, "ui.qml loads")
        return loader.item
    }

    function control(item, name) {
        var found = findChild(item, name)
        verify(found !== null, name)
        return found
    }

    function test_a_new_filter_gets_the_plugin_defaults() {
        panel(true, {})
        var defaults = {preset: 0, algorithm: 0, automatic: 1, noise_model: 0, strength: 0.5,
                        temporal: 0.125, spatial: 0.2, bilateral_spatial: 0.2,
                        bilateral_photometric: 0.7, careful: 0, period: 29 / 299, gpu: 0, motion: 0}
        for (var name in defaults)
            fuzzyCompare(filter.values[name], defaults[name], 1e-12, name)
        compare(Object.keys(filter.values).length, Object.keys(defaults).length)
        compare(control(loader.item, "strengthSlider").value, 50)
        compare(control(loader.item, "temporalSlider").value, 12.5)
        compare(control(loader.item, "periodCombo").currentIndex, 4)
    }

    function test_the_controls_write_the_plugins_values() {
        var item = panel(true, {})
        control(item, "presetCombo").activated(5)
        compare(filter.values.preset, 0.625)
        control(item, "algorithmCombo").activated(2)
        fuzzyCompare(filter.values.algorithm, 2 / 3, 1e-12)
        control(item, "noiseModelCombo").activated(1)
        compare(filter.values.noise_model, 1)
        control(item, "periodCombo").activated(2)
        fuzzyCompare(filter.values.period, 9 / 299, 1e-12)
        control(item, "strengthSlider").value = 70
        fuzzyCompare(filter.values.strength, 0.7, 1e-12)
        control(item, "bilateralPhotometricSlider").value = 81
        fuzzyCompare(filter.values.bilateral_photometric, 0.81, 1e-12)
        control(item, "carefulCheck").clicked()
        compare(filter.values.careful, 0)
        control(item, "carefulCheck").toggle()
        control(item, "carefulCheck").clicked()
        compare(filter.values.careful, 1)
        control(item, "motionCheck").toggle()
        control(item, "motionCheck").clicked()
        compare(filter.values.motion, 1)
    }

    function test_a_saved_filter_shows_its_values() {
        var item = panel(false, {preset: 0.625, algorithm: 1, automatic: 0, noise_model: 1,
                                 strength: 0.3, temporal: 0.42, careful: 1, period: 14 / 299})
        compare(Object.keys(filter.values).length, 8, "no parameter added")
        compare(control(item, "presetCombo").currentIndex, 5)
        compare(control(item, "algorithmCombo").currentIndex, 3)
        compare(control(item, "noiseModelCombo").currentIndex, 1)
        compare(control(item, "periodCombo").currentIndex, 3)
        compare(control(item, "automaticCheck").checked, false)
        compare(control(item, "carefulCheck").checked, true)
        fuzzyCompare(control(item, "temporalSlider").value, 42, 1e-9)
    }
}
