#ifndef RECORDS_MEDICALRECORD_H
#define RECORDS_MEDICALRECORD_H

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

// A fixed-size set of patient records. It owns one array of T, made whole at construction and
// released whole at destruction; the count never changes in between. An array that cannot be
// made (a negative count, or too little memory) leaves the constructor as std::bad_alloc.
//
// Copying or moving a whole set is not allowed: nothing needs it, and a member-wise copy of the
// owning pointer would release the array twice.
template <typename T> class MedicalRecord {
public:
    explicit MedicalRecord(int count) : patients(makeArray(count)), numberPatients(count) {}

    // Copies the first `count` elements of `source`, which stays the caller's.
    MedicalRecord(int count, const T* source) : MedicalRecord(count)
    {
        std::copy_n(source, count, patients);
    }

    MedicalRecord(const MedicalRecord&) = delete;
    MedicalRecord& operator=(const MedicalRecord&) = delete;
    MedicalRecord(MedicalRecord&&) = delete;
    MedicalRecord& operator=(MedicalRecord&&) = delete;

    // Left null and empty once released. Nothing may rely on that, since nothing may read an
    // object that has ended, and an optimiser may drop both stores.
    ~MedicalRecord()
    {
        delete[] patients;
        patients = nullptr;
        numberPatients = 0;
    }

    // Unchecked: the caller keeps the index below getNumberPatients().
    T& operator[](std::size_t index) { return patients[index]; }

    int getNumberPatients() { return numberPatients; }

    // A copy of the element at `index`; an index outside the set throws std::out_of_range.
    T getPatientAt(int index)
    {
        if (index < 0 || index >= numberPatients) {
            throw std::out_of_range("record index " + std::to_string(index) +
                                    " is outside a set of " + std::to_string(numberPatients) +
                                    " records");
        }
        return patients[index];
    }

private:
    // The non-throwing request lets a failure come back as null even under memory checkers,
    // whose own operator new cannot throw; it is turned into the usual exception here.
    static T* makeArray(int count)
    {
        if (count < 0) {
            throw std::bad_array_new_length();
        }
        T* array = new (std::nothrow) T[static_cast<std::size_t>(count)];
        if (array == nullptr) {
            throw std::bad_alloc();
        }
        return array;
    }

    T* patients;
    int numberPatients;
};

#endif
