// The filter's panel: the presets and the noise model as choices, the
// strengths in the dialog's 0..100 (the plug-in's 0..1 times 100), the
// switches as check boxes. The list values are the plug-in's own mapping.
import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

Item {
    width: 350
    height: 400

    // Choices: label and the plug-in's value.
    property var presets: [
        ['None (the settings below)', 0], ['Automatic Vyr', 0.125], ['Automatic Bilateral', 0.25],
        ['Low noise Vyr', 0.375], ['Medium noise Vyr', 0.5], ['High noise Vyr', 0.625],
        ['Low noise Bilateral', 0.75], ['Medium noise Bilateral', 0.875], ['High noise Bilateral', 1]]
    property var algorithms: [
        ['Temporal+spatial denoiser', 0], ['Bilateral small region', 1 / 3],
        ['Bilateral medium region', 2 / 3], ['Bilateral big region', 1]]
    property var noiseModels: [['Luma level', 0], ['Per colour plane (full model)', 1]]
    property var periods: [1, 5, 10, 15, 30, 60, 120, 300]
    // Slider name, property, default (0..1).
    property var strengths: [
        ['strength', 0.5], ['temporal', 0.125], ['spatial', 0.2],
        ['bilateral_spatial', 0.2], ['bilateral_photometric', 0.7]]

    function indexOf(choices, value) {
        var best = 0
        for (var i = 0; i < choices.length; ++i)
            if (Math.abs(choices[i][1] - value) < Math.abs(choices[best][1] - value))
                best = i
        return best
    }

    function periodIndex(value) {
        var frames = Math.round(value * 299 + 1)
        var best = 0
        for (var i = 0; i < periods.length; ++i)
            if (Math.abs(periods[i] - frames) < Math.abs(periods[best] - frames))
                best = i
        return best
    }

    Component.onCompleted: {
        if (filter.isNew) {
            filter.set('preset', 0)
            filter.set('algorithm', 0)
            filter.set('automatic', 1)
            filter.set('noise_model', 0)
            for (var i = 0; i < strengths.length; ++i)
                filter.set(strengths[i][0], strengths[i][1])
            filter.set('careful', 0)
            filter.set('period', 29 / 299)
            filter.set('gpu', 0)
            filter.set('motion', 0)
        }
        setControls()
    }

    function setControls() {
        presetCombo.currentIndex = indexOf(presets, filter.getDouble('preset'))
        algorithmCombo.currentIndex = indexOf(algorithms, filter.getDouble('algorithm'))
        noiseModelCombo.currentIndex = indexOf(noiseModels, filter.getDouble('noise_model'))
        periodCombo.currentIndex = periodIndex(filter.getDouble('period'))
        automaticCheck.checked = filter.getDouble('automatic') >= 0.5
        carefulCheck.checked = filter.getDouble('careful') >= 0.5
        gpuCheck.checked = filter.getDouble('gpu') >= 0.5
        motionCheck.checked = filter.getDouble('motion') >= 0.5
        strengthSlider.value = filter.getDouble('strength') * 100
        temporalSlider.value = filter.getDouble('temporal') * 100
        spatialSlider.value = filter.getDouble('spatial') * 100
        bilateralSpatialSlider.value = filter.getDouble('bilateral_spatial') * 100
        bilateralPhotometricSlider.value = filter.getDouble('bilateral_photometric') * 100
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 2

        Label { text: qsTr('Preset'); Layout.alignment: Qt.AlignRight }
        ComboBox {
            id: presetCombo
            objectName: 'presetCombo'
            Layout.fillWidth: true
            model: presets.map(function (p) { return p[0] })
            onActivated: filter.set('preset', presets[index][1])
        }

        Label { text: qsTr('Algorithm'); Layout.alignment: Qt.AlignRight }
        ComboBox {
            id: algorithmCombo
            objectName: 'algorithmCombo'
            Layout.fillWidth: true
            model: algorithms.map(function (a) { return a[0] })
            onActivated: filter.set('algorithm', algorithms[index][1])
        }

        Label { text: '' }
        CheckBox {
            id: automaticCheck
            objectName: 'automaticCheck'
            text: qsTr('Automatic noise estimation')
            onClicked: filter.set('automatic', checked ? 1 : 0)
        }

        Label { text: qsTr('Noise model'); Layout.alignment: Qt.AlignRight }
        ComboBox {
            id: noiseModelCombo
            objectName: 'noiseModelCombo'
            Layout.fillWidth: true
            model: noiseModels.map(function (m) { return m[0] })
            onActivated: filter.set('noise_model', noiseModels[index][1])
        }

        Label { text: qsTr('Denoising strength'); Layout.alignment: Qt.AlignRight }
        Shotcut.SliderSpinner {
            id: strengthSlider
            objectName: 'strengthSlider'
            minimumValue: 0
            maximumValue: 100
            onValueChanged: filter.set('strength', value / 100)
        }

        Label { text: qsTr('Temporal denoising'); Layout.alignment: Qt.AlignRight }
        Shotcut.SliderSpinner {
            id: temporalSlider
            objectName: 'temporalSlider'
            minimumValue: 0
            maximumValue: 100
            onValueChanged: filter.set('temporal', value / 100)
        }

        Label { text: qsTr('Spatial denoising'); Layout.alignment: Qt.AlignRight }
        Shotcut.SliderSpinner {
            id: spatialSlider
            objectName: 'spatialSlider'
            minimumValue: 0
            maximumValue: 100
            onValueChanged: filter.set('spatial', value / 100)
        }

        Label { text: qsTr('Bilateral spatial'); Layout.alignment: Qt.AlignRight }
        Shotcut.SliderSpinner {
            id: bilateralSpatialSlider
            objectName: 'bilateralSpatialSlider'
            minimumValue: 0
            maximumValue: 100
            onValueChanged: filter.set('bilateral_spatial', value / 100)
        }

        Label { text: qsTr('Bilateral photometric'); Layout.alignment: Qt.AlignRight }
        Shotcut.SliderSpinner {
            id: bilateralPhotometricSlider
            objectName: 'bilateralPhotometricSlider'
            minimumValue: 0
            maximumValue: 100
            onValueChanged: filter.set('bilateral_photometric', value / 100)
        }

        Label { text: '' }
        CheckBox {
            id: carefulCheck
            objectName: 'carefulCheck'
            text: qsTr('Careful scene change processing')
            onClicked: filter.set('careful', checked ? 1 : 0)
        }

        Label { text: qsTr('Noise estimation'); Layout.alignment: Qt.AlignRight }
        ComboBox {
            id: periodCombo
            objectName: 'periodCombo'
            Layout.fillWidth: true
            model: periods.map(function (p) { return p === 1 ? qsTr('Every frame') : qsTr('Every %1 frames').arg(p) })
            onActivated: filter.set('period', (periods[index] - 1) / 299)
        }

        Label { text: '' }
        CheckBox {
            id: gpuCheck
            objectName: 'gpuCheck'
            text: qsTr('Use GPU')
            onClicked: filter.set('gpu', checked ? 1 : 0)
        }

        Label { text: '' }
        CheckBox {
            id: motionCheck
            objectName: 'motionCheck'
            text: qsTr('Follow motion (automatic mode, CPU)')
            onClicked: filter.set('motion', checked ? 1 : 0)
        }

        Item { Layout.fillHeight: true }
    }
}
